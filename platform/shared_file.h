// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <stop_token>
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

/// Opens where a run writes: "-" is standard output; a FIFO is opened for writing only, so
/// a reader that goes away gives EPIPE, once a reader has it open (waiting for one until
/// `stop`, when nothing is opened and no error returned); anything else as open_shared.
std::variant<SharedFile, OsError> open_output(const std::string& path,
                                              const std::stop_token& stop);

/// Writes all bytes at the current position, however many calls it takes.
[[nodiscard]] Outcome write_all(const SharedFile& file, std::string_view bytes);

/// How far a write of lines came.
struct Written {
    std::size_t bytes = 0;  // from the start of what was to be written
    Outcome error;          // why it ended short, when it failed
};

/// Writes lines, each ending in LF. A file or device takes them in one call (at its end when
/// it was opened for appending). A pipe, FIFO, socket or terminal takes them in pieces that
/// end at a line end, each written only once there is room, so a stop is seen within 50 ms
/// even when the reader has stalled; a stopped write ends at a line end.
Written write_lines(const SharedFile& file, std::string_view bytes, const std::stop_token& stop);

/// Takes the last `bytes` bytes this handle wrote back out of the file.
[[nodiscard]] Outcome cut_back(const SharedFile& file, std::size_t bytes);

}  // namespace marvanel::platform
