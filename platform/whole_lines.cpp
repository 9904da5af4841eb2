// SPDX-License-Identifier: MIT
#include "platform/whole_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/unique_fd.h"

namespace marvanel::platform {

// Each '\n' counted here is one whole line; bytes after the last '\n' are not counted, since they
// are cut off below.
std::variant<std::int64_t, OsError> cut_to_whole_lines(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) return OsError{"open", path, errno};
    // The file is read in chunks of 1 MiB, so a file of any size needs only this one buffer.
    std::vector<char> buffer(1 << 20);
    std::int64_t lines = 0;
    off_t read_so_far = 0;
    off_t whole_end = 0;  // just past the last '\n'
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return OsError{"read", path, errno};
        }
        if (got == 0) break;
        const auto end = buffer.begin() + got;
        lines += std::count(buffer.begin(), end, '\n');
        const auto last = std::find(std::make_reverse_iterator(end), buffer.rend(), '\n');
        // last.base() points just past the newline that was found. For example, a chunk read at
        // offset 1048576 whose last '\n' is at index 9 gives whole_end 1048586. A chunk with no
        // newline leaves whole_end where an earlier chunk put it.
        if (last != buffer.rend()) whole_end = read_so_far + (last.base() - buffer.begin());
        read_so_far += got;
    }
    // The file is truncated only when bytes follow the last newline. A file with no newline at all
    // is cut to empty.
    if (whole_end < read_so_far && ::ftruncate(fd.get(), whole_end) != 0) {
        return OsError{"truncate", path, errno};
    }
    return lines;
}

}  // namespace marvanel::platform
