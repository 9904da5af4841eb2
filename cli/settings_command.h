// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "cli/command_line.h"
#include "core/generation_settings.h"

namespace marvanel::cli {

/// The `settings` subcommand: the effective layout in plain words, or as JSON.
void add_settings_command(CLI::App& app, Command& chosen);

/// The layout as a person reads it, one "name: value" line each; texts UTF-8.
std::string describe_layout(const GenerationSettings& settings, const std::string& sample);

/// The same for scripts, as one JSON object.
std::string describe_layout_json(const GenerationSettings& settings, const std::string& sample);

}  // namespace marvanel::cli
