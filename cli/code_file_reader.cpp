// SPDX-License-Identifier: MIT
#include "cli/code_file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "cli/register_access.h"
#include "platform/unique_fd.h"
#include "platform/workbook_reader.h"

namespace marvanel::cli {
namespace {

// The UTF-8 byte order mark, which some editors put at the start of a CSV file.
constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr std::string_view code_header = "防伪码";
constexpr std::string_view number_header = "序号";

// The position of the 防伪码 column in a header row that is the tool's own: 序号 first.
std::optional<std::size_t> code_column(const std::vector<std::string>& header) {
    if (header.empty() || code_from_line(header.front()) != number_header) return std::nullopt;
    const auto at = std::find_if(header.begin(), header.end(), [](const std::string& field) {
        return code_from_line(field) == code_header;
    });
    if (at == header.end()) return std::nullopt;
    return static_cast<std::size_t>(at - header.begin());
}

// A field or plain line read as a code: trimmed, in UTF-8, or refused as empty.
CodeFileLine code_line(std::int64_t number, std::string_view text) {
    CodeFileLine line{number, code_from_line(text), std::nullopt};
    if (line.code.empty()) line.refusal = Refusal::Empty;
    return line;
}

CodeFileLine refused(std::int64_t number, Refusal refusal) {
    return {number, {}, refusal};
}

// One line of a text file: a plain code, or with `column` the field of a CSV row.
CodeFileLine text_line(std::int64_t number, std::string_view text,
                       std::optional<std::size_t> column) {
    // Without a header, a line holding a comma or quote is refused as NotACode rather than taken
    // whole as a code. With one, an unbalanced quote or a row too short for the column is refused
    // the same way.
    if (code_from_line(text).empty()) return refused(number, Refusal::Empty);
    if (!column) {
        if (text.find_first_of(",\"") != std::string_view::npos) {
            return refused(number, Refusal::NotACode);
        }
        return code_line(number, text);
    }
    const auto fields = csv_fields(code_from_line(text));
    if (!fields || fields->size() <= *column) return refused(number, Refusal::NotACode);
    return code_line(number, (*fields)[*column]);
}

CodeFileKind read_text_file(const std::string& path,
                            const std::function<void(const CodeFileLine&)>& take) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw std::system_error(errno, std::generic_category(), path);
    BoundedLineReader lines(fd.get(), most_line_bytes);
    std::optional<std::size_t> column;
    try {
        for (std::int64_t number = 1;; ++number) {
            const auto line = lines.next();
            if (!line) break;
            if (line->too_long) {
                take(refused(number, Refusal::TooLong));
                continue;
            }
            std::string_view text = line->text;
            if (number == 1 && text.starts_with(bom)) text.remove_prefix(bom.size());
            if (number == 1) {
                const auto header = csv_fields(code_from_line(text));
                if (header && (column = code_column(*header))) continue;
            }
            take(text_line(number, text, column));
        }
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), path);
    }
    return column ? CodeFileKind::OwnCsv : CodeFileKind::Lines;
}

// Unlike text files, `number` counts data rows across all sheets and skips header rows. A row
// missing the column is Empty when the sheet has the tool's header, and NotACode when the sheet
// has none. read_workbook_rows reports failure as a message, thrown here.
CodeFileKind read_workbook(const std::string& path,
                           const std::function<void(const CodeFileLine&)>& take) {
    std::optional<std::size_t> column;  // of the sheet being read
    int sheet = 0;
    std::int64_t number = 0;
    const auto failed = platform::read_workbook_rows(
        path, most_line_bytes, [&](const platform::WorkbookRow& row) {
            // Every sheet starts with its header row.
            if (row.sheet != sheet) {
                sheet = row.sheet;
                column = std::nullopt;
            }
            if (row.row == 1) {
                column = code_column(row.cells);
                return;
            }
            ++number;
            if (!column || row.cells.size() <= *column) {
                take(refused(number, column ? Refusal::Empty : Refusal::NotACode));
            } else if (row.cells[*column].size() > most_line_bytes) {
                take(refused(number, Refusal::TooLong));
            } else {
                take(code_line(number, row.cells[*column]));
            }
        });
    if (failed) throw std::runtime_error(*failed);
    return CodeFileKind::Workbook;
}

}  // namespace

// Dispatches on looks_like_workbook; either reader hands `take` one result per line or row, in
// file order.
CodeFileKind read_code_file(const std::string& path,
                            const std::function<void(const CodeFileLine&)>& take) {
    if (platform::looks_like_workbook(path)) return read_workbook(path, take);
    return read_text_file(path, take);
}

// Starts with one empty field, so an empty line gives one empty field. A quote may open mid-field,
// and two quotes inside quotes give one. Example: `1,"a,""b"""` gives `1` and `a,"b"`. An unclosed
// quote yields none.
std::optional<std::vector<std::string>> csv_fields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (k + 1 < line.size() && line[k + 1] == '"') {
                fields.back() += '"';
                ++k;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) return std::nullopt;
    return fields;
}

}  // namespace marvanel::cli
