// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/bounded_lines.h"

namespace marvanel::cli {

/// The longest line (or workbook cell) read as a code; a longer one is refused unread.
inline constexpr std::size_t most_line_bytes = max_input_line_bytes;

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

}  // namespace marvanel::cli
