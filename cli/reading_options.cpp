// SPDX-License-Identifier: MIT
#include "cli/reading_options.h"

#include <CLI/CLI.hpp>

#include "cli/layout_input.h"
#include "settings/stored_generation.h"

namespace marvanel::cli {

void add_reading_options(CLI::App& command, ReadingChoice& choice) {
    // Both options write straight into choice, so choice must outlive the parsing of the command
    // line.
    command.add_flag("--check-character", choice.check_character,
                     "Every code ends in a check character: a code whose check character is "
                     "wrong is answered invalid without a look-up");
    command
        .add_option("--settings", choice.settings_path,
                    "The settings the codes were made with: codes typed in small letters, or "
                    "with o for 0 and i or l for 1 where the layout allows, are read as issued, "
                    "and its check character applies")
        ->type_name("FILE");
}

std::variant<CodeReading, platform::Failure> load_code_reading(
    const ReadingChoice& choice, const platform::AppFolders& folders) {
    CodeReading reading;
    // Without --settings, no file is read at all, because an empty path would make
    // read_stored_settings read the program's own set.ini.
    if (!choice.settings_path.empty()) {
        StoredSettings stored = read_stored_settings(choice.settings_path, folders);
        // An unreadable file stops here with its failure, and the option's check flag is never
        // looked at.
        if (stored.failure) return std::move(*stored.failure);
        reading = code_reading(stored_generation_settings(stored.content));
    }
    // The option can only turn the check on: a layout with a check character keeps it without
    // --check-character.
    reading.check_character = reading.check_character || choice.check_character;
    return reading;
}

}  // namespace marvanel::cli
