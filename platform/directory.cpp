// SPDX-License-Identifier: MIT
#include "platform/directory.h"

#include <sys/stat.h>

#include <cerrno>

namespace marvanel::platform {

// stat follows symbolic links, so a link to a folder counts as a directory; any failed stat,
// including a missing path, gives false.
bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// No check of the file type: a directory or device still reports its stat size, and nullopt comes
// only from a failed stat.
std::optional<std::uint64_t> file_size(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool path_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

Outcome create_directory(const std::string& path) {
    // The 0777 mode is narrowed by the umask; an existing name or a missing parent fails, with
    // errno kept in the returned error.
    if (mkdir(path.c_str(), 0777) == 0) return std::nullopt;
    return OsError{"mkdir", path, errno};
}

}  // namespace marvanel::platform
