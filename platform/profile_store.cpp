// SPDX-License-Identifier: MIT
#include "platform/profile_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>

#include "platform/folder_lock.h"
#include "platform/paths.h"
#include "platform/profile_text.h"
#include "platform/shared_file.h"
#include "platform/unique_fd.h"

namespace marvanel::platform {
namespace {

// The file a write must replace: the path itself, or the end of its chain of links, so a
// linked set.ini stays a link.
std::string write_target(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
        if (length < 0) return target;
        const std::string link(buffer, static_cast<std::size_t>(length));
        target = link.starts_with('/') ? link : folder_of(target) + "/" + link;
    }
    return target;
}

// A file that exists but may not be written is not replaced: renaming over it would
// succeed in a writable folder all the same.
Outcome refuse_read_only(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return std::nullopt;
    if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        return OsError{"write", target, EACCES};
    }
    return std::nullopt;
}

// Writes the content to a fresh temporary file beside `target`, flushes it and renames it
// over. The temporary name is new and created exclusively, so no link or leftover is
// followed; it is removed on every failure.
Outcome replace_file(const std::string& target, const std::string& content) {
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return OsError{"mkstemp", temporary, errno};
    SharedFile file(fd, temporary);
    Outcome error;
    if (::fchmod(fd, mode) != 0) error = OsError{"fchmod", temporary, errno};
    if (!error) error = write_all(file, content);
    if (!error && ::fdatasync(fd) != 0) error = OsError{"fdatasync", temporary, errno};
    if (!error) error = file.close();
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = OsError{"rename", target, errno};
    }
    if (error) ::unlink(temporary.c_str());
    return error;
}

// True for a name mkstemp makes from `base`: base + "." + six letters and digits. A name of
// six lower-case letters ("set.ini.backup") is taken for a person's own file and kept.
bool temporary_name(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + 7 || !name.starts_with(base) || name[base.size()] != '.') {
        return false;
    }
    const std::string_view tail = name.substr(base.size() + 1);
    const bool alnum = std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    const bool lower = std::all_of(tail.begin(), tail.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return alnum && !lower;
}

}  // namespace

int remove_leftover_temporaries(const std::string& path) {
    const std::string target = write_target(path);
    const FolderLock lock(target, false);
    if (lock.error()) return 0;  // a save is running, or no lock can be had
    const std::string folder = folder_of(target);
    const std::string base = target.substr(target.rfind('/') + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!temporary_name(entry->d_name, base)) continue;
        const std::string leftover = folder + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(leftover.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        if (::unlink(leftover.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::variant<std::string, OsError> read_profile_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return OsError{"open", path, errno};
    }
    const UniqueFd owner(fd);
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

std::string read_profile_string(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view fallback) {
    const auto content = read_profile_file(path);
    const auto* text = std::get_if<std::string>(&content);
    if (!text) return std::string(fallback);
    return find_profile_value(*text, section, key).value_or(std::string(fallback));
}

Outcome write_profile_strings(const std::string& path, std::span<const ProfileEntry> entries) {
    const std::string target = write_target(path);
    const FolderLock lock(target);
    if (lock.error()) return lock.error();
    auto content = read_profile_file(target);
    // Never replace a file that could not be read.
    if (const auto* error = std::get_if<OsError>(&content)) return *error;
    if (Outcome refused = refuse_read_only(target)) return refused;
    std::string text = std::move(std::get<std::string>(content));
    for (const ProfileEntry& entry : entries) {
        text = set_profile_value(text, entry.section, entry.key, entry.value);
    }
    return replace_file(target, text);
}

Outcome write_profile_string(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view value) {
    const ProfileEntry entry{std::string(section), std::string(key), std::string(value)};
    return write_profile_strings(path, std::span(&entry, 1));
}

}  // namespace marvanel::platform
