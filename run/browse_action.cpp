// SPDX-License-Identifier: MIT
#include "run/browse_action.h"

#include "run/data_folder.h"

namespace marvanel {

void open_data_folder(const std::string& data_parent, const RunServices& services) {
    // The desktop says so itself when the folder could not be made.
    (void)ensure_data_folder(data_parent);
    if (services.shell_open) services.shell_open(data_folder_path(data_parent));
}

}  // namespace marvanel
