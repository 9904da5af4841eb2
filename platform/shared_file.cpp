// SPDX-License-Identifier: MIT
#include "platform/shared_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace marvanel::platform {

Outcome SharedFile::close() {
    if (!fd_.valid()) return std::nullopt;
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(fd_.release()) != 0 && errno != EINTR) return OsError{"close", path_, errno};
    return std::nullopt;
}

std::variant<SharedFile, OsError> open_shared(const std::string& path) {
    // No lock is taken, so another opener can read and write it too. O_APPEND makes finding
    // the end and writing one step, so two writers never overwrite each other's blocks.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return OsError{"open", path, errno};
    return SharedFile(fd, path);
}

std::variant<SharedFile, OsError> open_standard_output() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return OsError{"dup", "standard output", errno};
    return SharedFile(fd, "standard output");
}

Outcome write_all(const SharedFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.fd(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return OsError{"write", file.path(), errno};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

Outcome append_all(const SharedFile& file, std::string_view bytes) {
    // On a file opened for appending, one write puts the whole block at the end at once.
    return write_all(file, bytes);
}

}  // namespace marvanel::platform
