// SPDX-License-Identifier: MIT
#include "settings/settings_file.h"

#include <algorithm>

namespace marvanel {

SettingsFile settings_file_at(const std::string& path) {
    return {path, {}, std::nullopt};
}

SettingsFile settings_file_in(const std::string& run_dir) {
    return settings_file_at(run_dir + "/set.ini");
}

platform::Outcome write_value(SettingsFile& file, std::string_view section, std::string_view key,
                              std::string_view value) {
    // A newer value of a key replaces its unsaved one; the rest keep their order.
    std::erase_if(file.unsaved, [&](const platform::ProfileEntry& entry) {
        return entry.section == section && entry.key == key;
    });
    file.unsaved.push_back({std::string(section), std::string(key), std::string(value)});
    platform::Outcome error = platform::write_profile_strings(file.path, file.unsaved);
    if (!error) file.unsaved.clear();
    return error;
}

}  // namespace marvanel
