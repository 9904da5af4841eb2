// SPDX-License-Identifier: MIT
#include "registry/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/failure.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "registry/register.h"

namespace marvanel::registry {
namespace {

// Maps the errno to the register's failure kind and puts the path and the system's message in the
// text, so every failure here names the file it concerns.
[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw RegisterError(platform::failure_kind_of_errno(error),
                        "register key " + path + ": " + what + " (" + std::strerror(error) + ")");
}

// A key others can read gives away which codes are genuine, so it is refused as ssh
// refuses such a private key, with the command that mends it.
void refuse_open_to_others(int fd, const std::string& path) {
    // The mode is read from the open descriptor, so the file checked is the same file that is then
    // read.
    struct stat info {};
    if (::fstat(fd, &info) != 0) fail("cannot read", path, errno);
    // Any group or other permission bit refuses the key: 0640 leaves 040 and is refused, while
    // 0600 leaves 0 and passes.
    if ((info.st_mode & 077) == 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    throw RegisterError(RegisterError::Kind::Key,
                        "register key " + path + ": open to group or others (mode " + mode +
                            "); make it readable by its owner only: chmod 600 " + path);
}

}  // namespace

std::string key_path_beside(const std::string& database_path) {
    return platform::folder_of(database_path) + "/register.key";
}

std::optional<CodeKey> read_key_file(const std::string& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // A missing file is not an error, so a writer can go on to create the key; every other
        // open failure throws.
        if (errno == ENOENT) return std::nullopt;
        fail("cannot open", path, errno);
    }
    refuse_open_to_others(fd.get(), path);
    char text[80];
    ssize_t got = 0;
    do {
        got = ::read(fd.get(), text, sizeof text);
    } while (got < 0 && errno == EINTR);
    if (got < 0) fail("cannot read", path, errno);
    std::size_t size = static_cast<std::size_t>(got);
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r')) --size;
    CodeKey::Bytes key{};
    std::size_t decoded = 0;
    const char* end = nullptr;
    // The length is checked first. The decoder, given no characters to skip, stops at the first
    // non-hex one, so anything but exactly the hex of CodeKey::bytes bytes is refused.
    if (size != 2 * CodeKey::bytes ||
        sodium_hex2bin(key.data(), key.size(), text, size, nullptr, &decoded, &end) != 0 ||
        decoded != key.size()) {
        throw RegisterError(RegisterError::Kind::Key,
                            "register key " + path + ": not a register key (64 hex digits)");
    }
    return CodeKey(key);
}

CodeKey create_key_file(const std::string& path) {
    const CodeKey key = CodeKey::generate();
    const std::string text = key.hex() + "\n";
    // Written whole under a temporary name, then linked into place: a reader never sees a
    // half-written key, and a key another process made first is never replaced.
    std::string temporary = path + ".XXXXXX";
    platform::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
    if (!fd.valid()) fail("cannot create", temporary, errno);
    const bool written =
        ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd.get()) == 0;
    // errno is taken before fd.reset() closes the descriptor, because closing may change it.
    const int write_error = errno;
    fd.reset();
    if (!written) {
        ::unlink(temporary.c_str());
        fail("cannot write", temporary, write_error);
    }
    // link fails with EEXIST when the path already exists, so a key already in place is kept. The
    // temporary name is removed whether linking worked or not.
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) return key;
    if (link_error == EEXIST) {
        // If the other process's file is gone again by the time it is read, read_key_file gives
        // none and the EEXIST failure is thrown.
        if (auto other = read_key_file(path)) return *other;
    }
    fail("cannot create", path, link_error);
}

}  // namespace marvanel::registry
