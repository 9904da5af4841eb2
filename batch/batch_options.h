// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/generation_settings.h"

namespace marvanel::batch {

/// What a batch run was asked for on its command line.
struct BatchOptions {
    std::string settings_path;            // empty: set.ini in the program's settings folder
    std::optional<std::string> quantity;  // as typed; the run checks it like the window's
    std::optional<RandomMode> mode;       // none: as set.ini has it
    std::string output;                   // empty: data/key<time>.txt; "-": standard output
    bool utf8 = false;
    bool lf = false;
    bool quiet = false;
};

/// The command line handled without a run: help or version (exit 0, text for standard
/// output) or bad usage (exit 2, text for standard error).
struct Finished {
    int exit_code;
    std::string out;
    std::string err;
};

/// True when the command line names any option of the batch mode: it is then read as a
/// batch command line, not handed to the window.
bool wants_command_line(int argc, const char* const* argv);

/// Reads the command line with CLI11.
std::variant<BatchOptions, Finished> parse_options(int argc, const char* const* argv,
                                                   const std::string& version);

}  // namespace marvanel::batch
