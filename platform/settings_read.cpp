// SPDX-License-Identifier: MIT
#include "platform/settings_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace marvanel::platform {

std::variant<std::string, OsError> read_settings_file(const std::string& path,
                                                      std::uint64_t limit) {
    // Non-blocking, so opening a FIFO with no writer returns at once and is refused below.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return OsError{"open", path, errno};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return OsError{"stat", path, errno};
    if (S_ISDIR(info.st_mode)) return OsError{"read", path, EISDIR};
    if (!S_ISREG(info.st_mode)) return OsError{"read", path, EINVAL};
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) return content;
        if (got < 0) {
            if (errno == EINTR) continue;
            return OsError{"read", path, errno};
        }
        // Counted as read, not from the size: a file may grow while it is read.
        if (content.size() + static_cast<std::uint64_t>(got) > limit) {
            return OsError{"read", path, EFBIG};
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace marvanel::platform
