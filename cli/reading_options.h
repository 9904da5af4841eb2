// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <variant>

#include "core/code_reading.h"
#include "platform/app_folders.h"
#include "platform/failure.h"

namespace CLI {
class App;
}

namespace marvanel::cli {

/// How a look-up command was told to read typed codes.
struct ReadingChoice {
    bool check_character = false;  // every code ends in a check character
    std::string settings_path;     // the layout the codes were made with; empty: none
};

/// Adds --check-character and --settings to a command that looks codes up.
void add_reading_options(CLI::App& command, ReadingChoice& choice);

/// The rules for reading typed codes: the named layout's, or none (codes read exactly as
/// typed), with a check character where either the option or the layout says so. On
/// failure, its detail names the path and the reason.
std::variant<CodeReading, platform::Failure> load_code_reading(const ReadingChoice& choice,
                                                               const platform::AppFolders& folders);

}  // namespace marvanel::cli
