// SPDX-License-Identifier: MIT
#include "settings/settings_file.h"

#include "platform/profile_store.h"

namespace marvanel {

SettingsFile settings_file_in(const std::string& run_dir) {
    return {run_dir + "/set.ini"};
}

Text read_value(const SettingsFile& file, std::string_view section, std::string_view key,
                std::string_view fallback) {
    return platform::read_profile_string(file.path, section, key, fallback);
}

platform::Outcome write_value(const SettingsFile& file, std::string_view section,
                              std::string_view key, std::string_view value) {
    return platform::write_profile_string(file.path, section, key, value);
}

}  // namespace marvanel
