// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/os_error.h"
#include "platform/unique_fd.h"

namespace marvanel::platform {

/// A file open for reading and writing, with the path it was opened by; closed when it goes
/// out of scope.
class SharedFile {
  public:
    SharedFile() = default;
    SharedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    bool is_open() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    /// Closes the file; the error of the final close, if any, is returned.
    [[nodiscard]] Outcome close();

  private:
    UniqueFd fd_;
    std::string path_;
};

/// Opens for reading and appending, creating it when missing and never truncating it. Other
/// openers may read and write it at the same time; every write goes to the end.
std::variant<SharedFile, OsError> open_shared(const std::string& path);

/// A second handle on the process's standard output.
std::variant<SharedFile, OsError> open_standard_output();

/// Writes all bytes at the file's end: one write call unless the system cuts it short.
[[nodiscard]] Outcome append_all(const SharedFile& file, std::string_view bytes);

/// Writes all bytes at the current position, however many calls it takes.
[[nodiscard]] Outcome write_all(const SharedFile& file, std::string_view bytes);

}  // namespace marvanel::platform
