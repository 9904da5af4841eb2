// SPDX-License-Identifier: MIT
#include "platform/profile_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "platform/profile_text.h"
#include "platform/shared_file.h"

namespace marvanel::platform {
namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole file, "" when it does not exist, or the error that stopped the read.
std::variant<std::string, OsError> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return OsError{"open", path, errno};
    }
    const SharedFile file(fd, path);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return content;
        if (got < 0) {
            if (errno == EINTR) continue;
            return OsError{"read", path, errno};
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

// Holds an exclusive lock on the settings folder for one read-modify-write.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_;
};

// Writes the content to a temporary file beside `path`, flushes it and renames it over.
Outcome replace_file(const std::string& path, const std::string& content) {
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0666;
    // One name is enough: writers hold the folder lock, and a killed writer's leftover is
    // simply truncated by the next one.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return OsError{"open", temporary, errno};
    SharedFile file(fd, temporary);
    Outcome error = write_all(file, content);
    if (!error && ::fdatasync(fd) != 0) error = OsError{"fdatasync", temporary, errno};
    if (!error) error = file.close();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = OsError{"rename", path, errno};
    }
    if (error) ::unlink(temporary.c_str());
    return error;
}

}  // namespace

std::string read_profile_string(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view fallback) {
    const auto content = read_whole_file(path);
    const auto* text = std::get_if<std::string>(&content);
    if (!text) return std::string(fallback);
    return find_profile_value(*text, section, key).value_or(std::string(fallback));
}

Outcome write_profile_string(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view value) {
    const FolderLock lock(folder_of(path));
    const auto content = read_whole_file(path);
    // Never replace a file that could not be read.
    if (const auto* error = std::get_if<OsError>(&content)) return *error;
    return replace_file(path,
                        set_profile_value(std::get<std::string>(content), section, key, value));
}

}  // namespace marvanel::platform
