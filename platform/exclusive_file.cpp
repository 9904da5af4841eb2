// SPDX-License-Identifier: MIT
#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace marvanel::platform {

std::variant<SharedFile, OsError> create_exclusive(const std::string& path) {
    // O_EXCL with O_CREAT fails when anything, even a dangling symbolic link, already has the
    // name; O_APPEND sends every write to the end, and 0600 keeps the file to its owner.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return OsError{"create", path, errno};
    return SharedFile(fd, path);
}

Outcome remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return OsError{"unlink", path, errno};
    return std::nullopt;
}

}  // namespace marvanel::platform
