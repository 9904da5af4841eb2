// SPDX-License-Identifier: MIT
#include "platform/shared_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return OsError{"open", path, errno};
    return SharedFile(fd, path);
}

std::variant<SharedFile, OsError> open_standard_output() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return OsError{"dup", "standard output", errno};
    return SharedFile(fd, "standard output");
}

std::variant<SharedFile, OsError> open_output(const std::string& path,
                                              const std::stop_token& stop) {
    if (path == "-") return open_standard_output();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return open_shared(path);
    // Opening without O_NONBLOCK would wait for a reader where no stop can reach it.
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // The description is this process's own: blocking again changes no one else's.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return SharedFile(fd, path);
        }
        if (errno != ENXIO) return OsError{"open", path, errno};
        if (stop.stop_requested()) return SharedFile();
        ::poll(nullptr, 0, 20);
    }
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

namespace {

constexpr int stop_poll_ms = 50;
// A pipe takes this much without blocking once poll says it has room.
constexpr std::size_t pipe_piece = 4096;

// Whether a write can wait on a reader: pipes, FIFOs, sockets and terminals.
bool has_reader(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(fd));
}

// The longest piece from `at` that ends at a line end and fits a pipe's room, or the one
// line from `at` when it is longer than that.
std::size_t piece_from(std::string_view bytes, std::size_t at) {
    const std::size_t left = bytes.size() - at;
    if (left <= pipe_piece) return left;
    const std::size_t last_end = bytes.rfind('\n', at + pipe_piece - 1);
    if (last_end != std::string_view::npos && last_end >= at) return last_end + 1 - at;
    const std::size_t line_end = bytes.find('\n', at);
    return line_end == std::string_view::npos ? left : line_end + 1 - at;
}

}  // namespace

Written write_lines(const SharedFile& file, std::string_view bytes, const std::stop_token& stop) {
    if (!has_reader(file.fd())) {
        Written written;
        for (std::string_view left = bytes; !left.empty();) {
            const ssize_t n = ::write(file.fd(), left.data(), left.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                written.error = OsError{"write", file.path(), errno};
                break;
            }
            written.bytes += static_cast<std::size_t>(n);
            left.remove_prefix(static_cast<std::size_t>(n));
        }
        return written;
    }
    Written written;
    while (written.bytes < bytes.size()) {
        const bool at_line_end = written.bytes == 0 || bytes[written.bytes - 1] == '\n';
        if (at_line_end && stop.stop_requested()) break;
        pollfd room{file.fd(), POLLOUT, 0};
        const int ready = ::poll(&room, 1, stop_poll_ms);
        if (ready < 0 && errno != EINTR) {
            written.error = OsError{"poll", file.path(), errno};
            break;
        }
        if (ready <= 0) continue;
        const std::size_t piece = piece_from(bytes, written.bytes);
        const ssize_t n = ::write(file.fd(), bytes.data() + written.bytes, piece);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            written.error = OsError{"write", file.path(), errno};
            break;
        }
        written.bytes += static_cast<std::size_t>(n);
    }
    return written;
}

Outcome cut_back(const SharedFile& file, std::size_t bytes) {
    if (bytes == 0) return std::nullopt;
    // After an appending write the handle's offset is the end of what it wrote.
    const off_t end = ::lseek(file.fd(), 0, SEEK_CUR);
    if (end < 0) return OsError{"lseek", file.path(), errno};
    if (static_cast<std::size_t>(end) < bytes) return OsError{"ftruncate", file.path(), EINVAL};
    if (::ftruncate(file.fd(), end - static_cast<off_t>(bytes)) != 0) {
        return OsError{"ftruncate", file.path(), errno};
    }
    return std::nullopt;
}

}  // namespace marvanel::platform
