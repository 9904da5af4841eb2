// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvanel::cli {

/// The longest line (or workbook cell) read as a code; a longer one is refused unread.
inline constexpr std::size_t most_line_bytes = 4096;

/// Why a line of a code file gave no code.
enum class Refusal { Empty, TooLong, NotACode };

/// One line of a code file (or one row of a workbook): its code (UTF-8), or why it has none.
struct CodeFileLine {
    std::int64_t number = 0;  // the line in the file; a workbook's row counted over its sheets
    std::string code;
    std::optional<Refusal> refusal;
};

/// What a code file turned out to be.
enum class CodeFileKind { Lines, OwnCsv, Workbook };

/// Reads the codes of a file this tool (or an earlier one) wrote, handing each line to
/// `take`: the tool's own workbook (by its ZIP signature) or CSV (by its 序号,…,防伪码 header)
/// give their 防伪码 column, any other file one code a line, GBK or UTF-8, a UTF-8 BOM
/// skipped. Refused: a blank line or cell, one over most_line_bytes, a plain line with a
/// comma or quote (a CSV row, not a code), a CSV row without the column. Header rows are
/// not lines. Throws std::system_error naming the file when a text file cannot be read, and
/// std::runtime_error naming the file and the reason when a workbook cannot.
CodeFileKind read_code_file(const std::string& path,
                            const std::function<void(const CodeFileLine&)>& take);

/// The fields of one CSV line as RFC 4180 quotes them; none when a quote is left open.
std::optional<std::vector<std::string>> csv_fields(std::string_view line);

/// A line as read, or the note that it was longer than the cap.
struct CappedLine {
    std::string_view text;  // without its '\n'; empty when too long
    bool too_long = false;
};

/// Reads a file descriptor line by line, holding at most one capped line and one chunk:
/// a longer line is skipped unread, however long it is.
class CappedLineReader {
  public:
    CappedLineReader(int fd, std::size_t cap) : fd_(fd), cap_(cap) {}
    /// The next line; none at the end. Throws std::system_error when reading fails.
    std::optional<CappedLine> next();

  private:
    bool fill();
    CappedLine skip_line();

    int fd_;
    std::size_t cap_;
    std::string buffer_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

}  // namespace marvanel::cli
