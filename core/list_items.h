// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/gbk_literals.h"

// The items of the window's lists, in GBK. set.ini stores positions in these lists, so these
// tables are what a stored index means.
namespace marvanel::items {

/// The length list of a zone (0-based): "0" to "40", except that zone 1 has no "3".
std::vector<std::string_view> lengths(int zone);

/// The kind list of every zone. New kinds go at the end: set.ini stores positions.
inline constexpr std::array<std::string_view, 4> kinds{gbk::digits, gbk::letters,
                                                       gbk::digits_and_letters, gbk::readable};

/// The file-format list of the strip; the stored kinds keep their places, new ones come last.
inline constexpr std::array<std::string_view, 5> file_formats{
    "txt", "csv", "csv UTF-8", "Excel \xB1\xED\xB8\xF1", "PDF \xB1\xEA\xC7\xA9"};
/// What set.ini stores for each file format, position for position: a word, not an index.
inline constexpr std::array<std::string_view, 5> file_format_words{"txt", "csv", "csv-utf8",
                                                                   "xlsx", "pdf"};
/// Positions in the file-format list.
inline constexpr int text_file = 0;
inline constexpr int csv_file = 1;
inline constexpr int csv_utf8_file = 2;
inline constexpr int xlsx_file = 3;
inline constexpr int pdf_file = 4;  // label sheets: PDF 标签

/// The letter-case list: 小写, 大写, 不区分大小写.
inline constexpr std::array<std::string_view, 3> letter_cases{
    "\xD0\xA1\xD0\xB4", "\xB4\xF3\xD0\xB4", "\xB2\xBB\xC7\xF8\xB7\xD6\xB4\xF3\xD0\xA1\xD0\xB4"};

/// The connector list: the ampersand, then ASCII punctuation from the tilde down, without
/// "!" and the double quote, then the space.
inline constexpr std::array<std::string_view, 31> connectors{
    "&", "~", "}", "|", "{", "`", "_", "^", "]", "\\", "[", "@", "?", ">", "=", "<",
    ";", ":", "/", ".", "-", ",", "+", "*", ")", "(",  "'", "%", "$", "#", " "};

}  // namespace marvanel::items
