// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/os_error.h"
#include "platform/profile_store.h"

namespace marvanel {

/// The settings file of one start of the program.
struct SettingsFile {
    std::string path;  // run directory + "/set.ini"
    /// Values whose save failed; each later save writes them too, until one succeeds.
    std::vector<platform::ProfileEntry> unsaved;
    /// The file as loading read it, while loading runs; a value loading only read back is
    /// not written again.
    std::optional<std::string> loading;
};

/// The settings file at a path, nothing unsaved yet.
SettingsFile settings_file_at(const std::string& path);

/// The settings file beside the program.
SettingsFile settings_file_in(const std::string& run_dir);

/// Stores one value, with every value an earlier failed save left unsaved. A failure
/// changes nothing on disk and keeps them all for the next save.
[[nodiscard]] platform::Outcome write_value(SettingsFile& file, std::string_view section,
                                            std::string_view key, std::string_view value);

}  // namespace marvanel
