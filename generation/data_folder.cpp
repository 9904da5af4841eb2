// SPDX-License-Identifier: MIT
#include "generation/data_folder.h"

#include <cerrno>

#include "platform/directory.h"

namespace marvanel {

std::string data_folder_path(const std::string& data_parent) {
    return data_parent + "/data/";
}

platform::Outcome ensure_data_folder(const std::string& data_parent) {
    if (platform::is_directory(data_folder_path(data_parent))) return std::nullopt;
    platform::Outcome made = platform::create_directory(data_parent + "/data");
    // Another run may have made it since the look: that one is as good.
    if (made && made->code == EEXIST && platform::is_directory(data_folder_path(data_parent))) {
        return std::nullopt;
    }
    return made;
}

}  // namespace marvanel
