// SPDX-License-Identifier: MIT
#include "run/csv_rows.h"

#include "core/number_conversion.h"
#include "platform/gbk_encoding.h"

namespace marvanel {
namespace {

// Four comma-separated column names, one for each field that append_csv_rows writes per line.
constexpr std::string_view header =
    "\xD0\xF2\xBA\xC5,\xB7\xC0\xCE\xB1\xC2\xEB,\xB2\xE9\xD1\xAF\xCD\xF8\xD6\xB7,\xC5\xFA\xB4\xCE";
constexpr std::string_view placeholder = "{code}";

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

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
    // A field with a comma, quote, CR, LF or space is quoted, and each quote inside is doubled.
    // Example: a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n ") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Each byte outside the unreserved set becomes %XX in upper-case hex. Example: a space gives
// "%20", and byte 0xC4 gives '%', hex[0xC] = 'C', hex[4] = '4', so "%C4".
std::string percent_encoded_code(std::string_view code) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // Codes are mostly ASCII: only a code with a two-byte character needs the conversion.
    const std::string utf8 = is_ascii(code) ? std::string(code) : platform::gbk_to_utf8(code);
    std::string out;
    // Only a lower bound: each escaped byte takes three characters.
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Every placeholder in the template is replaced. Example: "x?c={code}" with code "A1" gives
// "x?c=A1". A template with no placeholder comes back whole. The search runs over the template,
// not the output, so a code that itself contains "{code}" is not expanded again.
Text check_url_of(std::string_view url_template, std::string_view code) {
    Text out;
    std::size_t from = 0;
    for (std::size_t at; (at = url_template.find(placeholder, from)) != std::string_view::npos;
         from = at + placeholder.size()) {
        out.append(url_template.substr(from, at - from)).append(percent_encoded_code(code));
    }
    return out.append(url_template.substr(from));
}

// Only lines ending in CR LF become rows, and text after the last CR LF is dropped. next_number is
// taken by reference, so numbering goes on across blocks. An empty check_url leaves its field
// empty between the commas.
void append_csv_rows(std::string& out, std::string_view block, std::int64_t& next_number,
                     const CsvColumns& columns) {
    for (std::size_t start = 0, end; (end = block.find("\r\n", start)) != std::string_view::npos;
         start = end + 2) {
        const std::string_view code = block.substr(start, end - start);
        append_number(out, next_number++);
        out += ',';
        append_csv_field(out, code);
        out += ',';
        if (!columns.check_url.empty()) append_csv_field(out, check_url_of(columns.check_url, code));
        out += ',';
        append_csv_field(out, columns.batch);
        out += "\r\n";
    }
}

}  // namespace marvanel
