// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time_zone.h"

namespace marvanel::serve {

/// One of a console list's columns: a key for JSON, a title for people.
struct Column {
    enum class Kind { Text, Number, Time };
    std::string_view key;
    std::string_view title;
    Kind kind = Kind::Text;
};

/// A console list as plain text cells; times as stored (ISO 8601), shown readable on pages.
struct Table {
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
};

/// The table as CSV for a spreadsheet: UTF-8 with a byte order mark, CRLF lines, and every
/// cell a formula could start with (= + - @ tab CR) led by an apostrophe.
std::string table_csv(const Table& table);

/// The table as a JSON array of objects keyed by the columns' keys; numbers as numbers.
std::string table_json(const Table& table);

/// The table as HTML, every cell escaped and times shown in `zone`; `extra` (when set) adds a last cell per row,
/// already HTML, under `extra_title`.
std::string table_html(const Table& table, const platform::TimeZone& zone,
                       std::string_view extra_title = {},
                       const std::function<std::string(std::size_t row)>& extra = {});

}  // namespace marvanel::serve
