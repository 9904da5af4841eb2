// SPDX-License-Identifier: MIT
#include "serve/console_table.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "serve/pages.h"

namespace marvanel::serve {

namespace {

// The apostrophe is added before the quoting check. So =1,2 first becomes '=1,2, and its comma
// then makes it wrapped in double quotes.
std::string csv_cell(std::string_view text) {
    std::string cell;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        cell += '\'';
    }
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        // Each double quote is doubled inside the quotes: say "hi" becomes "say ""hi""".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::string table_csv(const Table& table) {
    // The byte order mark comes first so a spreadsheet reads the cells as UTF-8.
    std::string csv = "\xEF\xBB\xBF";
    const auto line = [&](const auto& cells) {
        bool first = true;
        for (const auto& cell : cells) {
            if (!first) csv += ',';
            first = false;
            csv += csv_cell(cell);
        }
        csv += "\r\n";
    };
    // The first line uses the titles, not the JSON keys. Each row then writes only the cells it
    // has, with no padding to the column count.
    std::vector<std::string_view> titles;
    for (const Column& column : table.columns) titles.push_back(column.title);
    line(titles);
    for (const auto& row : table.rows) line(row);
    return csv;
}

// Cells past the last column are dropped, and missing cells are left out of the object.
std::string table_json(const Table& table) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : table.rows) {
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t k = 0; k < table.columns.size() && k < row.size(); ++k) {
            const Column& column = table.columns[k];
            std::int64_t number = 0;
            const std::string& cell = row[k];
            const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), number);
            // A Number cell becomes a JSON integer only when from_chars reads all of it. "42" and
            // "-7" become numbers, while "", "4.5" and "+3" stay strings.
            const bool whole = error == std::errc{} && end == cell.data() + cell.size();
            if (column.kind == Column::Kind::Number && whole) {
                object[std::string(column.key)] = number;
            } else {
                object[std::string(column.key)] = cell;
            }
        }
        rows.push_back(std::move(object));
    }
    return rows.dump();
}

std::string table_html(const Table& table, const platform::TimeZone& zone,
                       std::string_view extra_title,
                       const std::function<std::string(std::size_t row)>& extra) {
    std::string html = "<div class=\"wide\"><table>\n<thead><tr>";
    for (const Column& column : table.columns) {
        html += "<th>" + html_escape(column.title) + "</th>";
    }
    if (extra) html += "<th>" + html_escape(extra_title) + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        html += "<tr>";
        const auto& row = table.rows[r];
        for (std::size_t k = 0; k < table.columns.size() && k < row.size(); ++k) {
            const Column& column = table.columns[k];
            const bool number = column.kind == Column::Kind::Number;
            const std::string text =
                column.kind == Column::Kind::Time ? readable_time(row[k], zone) : row[k];
            html += "<td data-label=\"" + html_escape(column.title) + "\"";
            const bool time = column.kind == Column::Kind::Time;
            // The n and t classes meet the style's rules for right-aligned numbers and wrapping
            // times. data-label feeds the labels shown on narrow screens.
            html += number ? " class=\"n\">" : time ? " class=\"t\">" : ">";
            html += html_escape(text) + "</td>";
        }
        // extra's output is inserted without escaping.
        if (extra) html += "<td data-label=\"" + html_escape(extra_title) + "\">" + extra(r) + "</td>";
        html += "</tr>\n";
    }
    // An empty table gets one row spanning every column, the extra one included: three columns
    // plus extra gives colspan 4.
    if (table.rows.empty()) {
        html += "<tr><td colspan=\"" + std::to_string(table.columns.size() + (extra ? 1 : 0)) +
                "\">（无）</td></tr>\n";
    }
    html += "</tbody></table></div>\n";
    return html;
}

}  // namespace marvanel::serve
