// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "platform/os_error.h"

namespace marvanel {

/// The settings file of one start of the program.
struct SettingsFile {
    std::string path;  // run directory + "/set.ini"
};

/// The settings file beside the program.
SettingsFile settings_file_in(const std::string& run_dir);

/// The stored value, or `fallback` when the file, section or key is missing.
Text read_value(const SettingsFile& file, std::string_view section, std::string_view key,
                std::string_view fallback);

/// Stores one value. A failure changes nothing on disk and the next write tries again.
platform::Outcome write_value(const SettingsFile& file, std::string_view section,
                              std::string_view key, std::string_view value);

}  // namespace marvanel
