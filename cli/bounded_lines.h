// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marvanel::cli {

/// The longest input line a command reads as a code, in bytes without its line end.
inline constexpr std::size_t max_input_line_bytes = 4096;

/// One line of input: its text, or, when it ran past the cap, only the fact.
struct InputLine {
    std::string_view text;  // without the '\n'; empty when too_long
    bool too_long = false;
};

/// Reads a file descriptor line by line, holding at most one capped line and one read's
/// worth of input: the rest of an overlong line is read past, never kept.
class BoundedLineReader {
  public:
    explicit BoundedLineReader(int fd, std::size_t cap = max_input_line_bytes)
        : fd_(fd), cap_(cap) {}
    /// The next line; none at the end. Throws std::system_error when reading fails.
    std::optional<InputLine> next();

  private:
    bool fill();  // reads more input; false at the end
    // Drops input up to and including the next '\n'; false when the input ends first.
    bool skip_rest_of_line();
    bool over_cap(std::string_view line) const;

    int fd_;
    std::size_t cap_;
    std::string buffer_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

}  // namespace marvanel::cli
