// SPDX-License-Identifier: MIT
#include "platform/app_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/paths.h"
#include "platform/program_folder.h"

namespace marvanel::platform {
namespace {

// Folders a package installs programs into: never a place for a user's files, even for root,
// who may write there.
constexpr std::array<std::string_view, 5> system_program_folders{"/usr/bin", "/usr/local/bin",
                                                                 "/bin", "/usr/sbin", "/usr/games"};

// $HOME, or the password database's home folder when it is unset, never the current folder.
std::string home_folder(const EnvironmentReader& environment) {
    if (const auto home = environment("HOME"); home && home->starts_with('/')) return *home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? entry->pw_dir : "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under
// the home folder.
std::string base_folder(const EnvironmentReader& environment, const char* variable,
                        const char* under_home) {
    if (const auto value = environment(variable); value && value->starts_with('/')) return *value;
    return home_folder(environment) + under_home;
}

// mkdir -p; failures show later, when set.ini or data/ cannot be written there.
void make_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
        if (slash == std::string::npos) return;
    }
}

}  // namespace

AppFolders choose_app_folders(const std::string& program_dir, bool program_dir_writable,
                              const EnvironmentReader& environment) {
    bool system = false;
    for (std::string_view folder : system_program_folders) system = system || program_dir == folder;
    if (program_dir_writable && !system) return {program_dir + "/set.ini", program_dir, true};
    const std::string config = base_folder(environment, "XDG_CONFIG_HOME", "/.config");
    const std::string data = base_folder(environment, "XDG_DATA_HOME", "/.local/share");
    return {config + "/marvanel/set.ini", data + "/marvanel", false};
}

std::string register_file(const std::string& data_parent) {
    return data_parent + "/codes.db";
}

std::string shown_path(const std::string& path) {
    const char* home = std::getenv("HOME");
    const std::string prefix = home ? std::string(home) + "/" : std::string();
    if (prefix.size() <= 1 || !path.starts_with(prefix)) return path;
    return "~/" + path.substr(prefix.size());
}

AppFolders app_folders() {
    const std::string program_dir = program_folder();
    const auto environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    AppFolders folders =
        choose_app_folders(program_dir, ::access(program_dir.c_str(), W_OK) == 0, environment);
    if (!folders.beside_program) {
        make_folders(folder_of(folders.settings_file));
        make_folders(folders.data_parent);
    }
    return folders;
}

}  // namespace marvanel::platform
