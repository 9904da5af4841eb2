// SPDX-License-Identifier: MIT
#include "cli/bounded_lines.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace marvanel::cli {
namespace {

// 64 KiB per read; together with the cap this bounds what the buffer ever holds.
constexpr std::size_t read_size = 1 << 16;

}  // namespace

// Consumed bytes are dropped first, so the buffer holds only unread input plus one read. Reads
// interrupted by a signal are retried. On failure the buffer is shrunk back and errno is thrown.
// Once a read returns zero, `ended_` stays set and later calls return false without reading.
bool BoundedLineReader::fill() {
    if (ended_) return false;
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + read_size);
    ssize_t got = 0;
    do {
        got = ::read(fd_, buffer_.data() + had, read_size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        buffer_.resize(had);
        throw std::system_error(errno, std::generic_category(), "read");
    }
    buffer_.resize(had + static_cast<std::size_t>(got));
    ended_ = got == 0;
    return !ended_;
}

// Each pass with no newline drops everything buffered before reading more, so a line of any length
// never accumulates.
bool BoundedLineReader::skip_rest_of_line() {
    for (;;) {
        const std::size_t end = buffer_.find('\n', at_);
        if (end != std::string::npos) {
            at_ = end + 1;
            return true;
        }
        at_ = buffer_.size();
        if (!fill()) return false;
    }
}

bool BoundedLineReader::over_cap(std::string_view line) const {
    // A CR before the line end belongs to the line end, not to the line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line.size() > cap_;
}

// The returned text views `buffer_`, so it stays valid only until the next call, which may erase
// or move the buffer. With cap 4096, a 4096-byte line ending "\r\n" fits, because over_cap drops
// the CR. A 4097-byte line is too long.
std::optional<InputLine> BoundedLineReader::next() {
    for (;;) {
        const std::size_t end = buffer_.find('\n', at_);
        if (end != std::string::npos) {
            const std::string_view line(buffer_.data() + at_, end - at_);
            at_ = end + 1;
            if (over_cap(line)) return InputLine{{}, true};
            return InputLine{line, false};
        }
        // No line end yet: past the cap (and a CR) the line is too long, whatever follows.
        if (buffer_.size() - at_ > cap_ + 1) {
            skip_rest_of_line();
            return InputLine{{}, true};
        }
        if (!fill()) {
            // At the end of input, leftover bytes without a final newline still form a last line;
            // with none left, the input is done.
            if (at_ >= buffer_.size()) return std::nullopt;
            const std::string_view last(buffer_.data() + at_, buffer_.size() - at_);
            at_ = buffer_.size();
            if (over_cap(last)) return InputLine{{}, true};
            return InputLine{last, false};
        }
    }
}

}  // namespace marvanel::cli
