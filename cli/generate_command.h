// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/register_access.h"
#include "core/generation_settings.h"

namespace marvanel::cli {

/// What `generate` was asked for on its command line.
struct GenerateOptions {
    std::string settings_path;            // empty: set.ini in the program's settings folder
    std::optional<std::string> quantity;  // plain decimal digits, 1 to 2147483647
    std::optional<RandomMode> mode;       // none: as set.ini has it
    std::optional<int> file_format;       // a position in items::file_formats; none: as set.ini
    std::optional<bool> check_character;  // none: as set.ini has it
    std::string output;                   // empty: data/key<time>.txt; "-": standard output
    bool utf8 = false;
    bool lf = false;
    bool quiet = false;
    bool continue_sequence = false;  // as set.ini has it unless given
    bool no_register = false;
    RegisterChoice register_choice;  // none: codes.db in the folder that holds data/
    // The batch's facts (UTF-8); none: as set.ini's [Batch] has them.
    std::optional<std::string> product;
    std::optional<std::string> made_on;  // YYYY-MM-DD
    std::optional<std::string> note;
};

/// The `generate` subcommand (alias --batch) and its options.
void add_generate_command(CLI::App& app, Command& chosen);

/// One run without a window: its request from set.ini (never written) with the options on
/// top, then the run's report in lines. Returns the exit status.
int run_generate(const GenerateOptions& options, CommandContext& context);

}  // namespace marvanel::cli
