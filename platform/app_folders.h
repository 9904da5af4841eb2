// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace marvanel::platform {

/// Where the program keeps set.ini and the data folder.
struct AppFolders {
    std::string settings_file;   // set.ini
    std::string data_parent;     // the folder that holds data/
    bool beside_program = true;  // false: the user's XDG folders
};

/// The register's file in the folder that holds data/: data_parent + "/codes.db".
std::string register_file(const std::string& data_parent);

/// Reads an environment variable; nullopt when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

/// Beside the program when its folder is writable and not a system program folder (the
/// portable use); otherwise $XDG_CONFIG_HOME/marvanel/set.ini and
/// $XDG_DATA_HOME/marvanel/data/, defaulting to ~/.config and ~/.local/share.
AppFolders choose_app_folders(const std::string& program_dir, bool program_dir_writable,
                              const EnvironmentReader& environment);

/// The choice for this process, from the folder of its executable, with the folders of the
/// XDG case created when missing.
AppFolders app_folders();

/// The path as a person reads it: "~" for the home folder, so it fits a status line.
std::string shown_path(const std::string& path);

}  // namespace marvanel::platform
