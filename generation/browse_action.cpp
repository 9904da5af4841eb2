// SPDX-License-Identifier: MIT
#include "generation/browse_action.h"

#include "platform/app_folders.h"
#include "platform/directory.h"
#include "platform/gbk_encoding.h"
#include "generation/data_folder.h"
#include "generation/status_texts.h"

namespace marvanel {

bool open_in_desktop(const std::string& path, std::string_view shown, const RunServices& services,
                     Controls& controls) {
    if (!services.shell_open) return false;
    // A missing path would only fail later, inside the desktop, where nobody sees it.
    if (platform::path_exists(path) && services.shell_open(path)) return true;
    controls.set_status(desktop_open_failed_text(shown));
    return false;
}

bool open_data_folder(const std::string& data_parent, const RunServices& services,
                      Controls& controls) {
    // A folder that could not be made is missing: the status says so below.
    (void)ensure_data_folder(data_parent);
    const std::string folder = data_folder_path(data_parent);
    return open_in_desktop(folder, platform::utf8_to_gbk(platform::shown_path(folder)), services,
                           controls);
}

}  // namespace marvanel
