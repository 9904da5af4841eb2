// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "cli/command_line.h"
#include "core/generation_settings.h"

namespace marvanel::cli {

/// The `settings` subcommand: the effective layout in plain words, or as JSON.
void add_settings_command(CLI::App& app, Command& chosen);

/// What a run's file looks like, in UTF-8: empty texts where they do not apply.
struct OutputSettings {
    std::string format;           // txt, csv or pdf
    std::string encoding;         // GBK or UTF-8; empty for PDF
    std::string line_end;         // CR LF; empty for PDF
    std::string check_url;        // the address template; empty when none is set
    std::string example_address;  // the template filled with the sample line
    std::string url_problem;      // why the template cannot be used; empty when it can
    std::string labels;           // the label sheet's layout, or why it cannot be used
};

/// The layout as a person reads it, one "name: value" line each; texts UTF-8.
std::string describe_layout(const GenerationSettings& settings, const std::string& sample,
                            const OutputSettings& output);

/// The same for scripts, as one JSON object.
std::string describe_layout_json(const GenerationSettings& settings, const std::string& sample,
                                 const OutputSettings& output);

}  // namespace marvanel::cli
