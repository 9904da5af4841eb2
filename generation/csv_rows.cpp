// SPDX-License-Identifier: MIT
#include "generation/csv_rows.h"

#include "core/number_conversion.h"
#include "core/percent_encoding.h"
#include "platform/gbk_encoding.h"

namespace marvanel {
namespace {

// The GBK header row that csv_header() returns, without a line end.
constexpr std::string_view header =
    "\xD0\xF2\xBA\xC5,\xB7\xC0\xCE\xB1\xC2\xEB,\xB2\xE9\xD1\xAF\xCD\xF8\xD6\xB7,\xC5\xFA\xB4\xCE";
constexpr std::string_view placeholder = "{code}";

// A comma, a quote, a CR, an LF or a space anywhere in the field calls for quotes; for example `AB
// 12` is written as `"AB 12"`.
bool needs_quotes(std::string_view field) {
    return field.find_first_of(",\"\r\n ") != std::string_view::npos;
}

// Every byte of a GBK two-byte character is 0x80 or above, so a text without such a byte reads the
// same in GBK and in UTF-8 and needs no conversion.
bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string_view csv_header() {
    return header;
}

void append_csv_field(std::string& out, std::string_view field) {
    if (!needs_quotes(field)) {
        out += field;
        return;
    }
    out += '"';
    // Each quote is doubled inside the quotes: `a"b` becomes `"a""b"`.
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_address(std::string& out, std::string_view url_template, std::string_view utf8) {
    std::size_t from = 0;
    // Each pass copies the template text up to the next "{code}", puts the encoded code in its
    // place, then looks again just after it. Example: "q?c={code}" with AB gives "q?c=" plus the
    // encoded AB, then an empty tail. A template without "{code}" is copied whole.
    for (std::size_t at; (at = url_template.find(placeholder, from)) != std::string_view::npos;
         from = at + placeholder.size()) {
        out.append(url_template.substr(from, at - from));
        append_percent_encoded(out, utf8);
    }
    out.append(url_template.substr(from));
}

namespace {

void append_check_url(std::string& out, std::string_view url_template, std::string_view code) {
    // Codes are mostly ASCII: only a code with a two-byte character needs the conversion.
    const std::string converted = is_ascii(code) ? std::string() : platform::gbk_to_utf8(code);
    // For an ASCII code `converted` stays empty and the view points at the code itself.
    append_address(out, url_template, is_ascii(code) ? code : std::string_view(converted));
}

}  // namespace

Text check_url_of(std::string_view url_template, std::string_view code) {
    Text out;
    append_check_url(out, url_template, code);
    return out;
}

void append_csv_rows(std::string& out, std::string_view block, std::int64_t& next_number,
                     const CsvColumns& columns) {
    // The percent-encoded code never asks for quotes: only the template can.
    const bool url_quoted = needs_quotes(columns.check_url);
    Text url;
    // Only lines ending in CR LF become rows: bytes after the last CR LF are dropped, and an empty
    // block adds nothing.
    for (std::size_t start = 0, end; (end = block.find("\r\n", start)) != std::string_view::npos;
         start = end + 2) {
        const std::string_view code = block.substr(start, end - start);
        // The caller's counter moves on with each row, so the next block goes on numbering where
        // this one stopped.
        append_number(out, next_number++);
        out += ',';
        append_csv_field(out, code);
        out += ',';
        // A template that needs quotes is built in `url` first so append_csv_field can quote and
        // escape the whole address; otherwise it goes straight into `out` without the copy.
        if (url_quoted) {
            url.clear();
            append_check_url(url, columns.check_url, code);
            append_csv_field(out, url);
        } else if (!columns.check_url.empty()) {
            append_check_url(out, columns.check_url, code);
        }
        out += ',';
        append_csv_field(out, columns.batch);
        out += "\r\n";
    }
}

}  // namespace marvanel
