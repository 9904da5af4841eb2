// SPDX-License-Identifier: MIT
#include "platform/profile_text.h"

#include <vector>

namespace marvanel::platform {
namespace {

constexpr std::string_view line_end = "\r\n";

// One line of the file: its text without the line end, and where it starts and ends.
struct Line {
    std::string_view text;
    std::size_t begin = 0;
    std::size_t end = 0;  // past the line end
};

std::vector<Line> split_lines(std::string_view content) {
    std::vector<Line> lines;
    for (std::size_t begin = 0; begin < content.size();) {
        const std::size_t newline = content.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? content.size() : newline + 1;
        std::string_view text = content.substr(begin, end - begin);
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({text, begin, end});
        begin = end;
    }
    return lines;
}

std::string_view trim_blanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The section name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> section_name(std::string_view line) {
    line = trim_blanks(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    return trim_blanks(line.substr(0, line.find(']')));
}

// The key of a "key=value" line; nullopt for a line without "=".
std::optional<std::string_view> key_name(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trim_blanks(line.substr(0, equals));
}

// The first section of that name: its header line and the line after its body; header is
// npos when there is no such section.
struct SectionSpan {
    std::size_t header = std::string_view::npos;
    std::size_t last = 0;
};

SectionSpan find_section(const std::vector<Line>& lines, std::string_view section) {
    SectionSpan span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = section_name(lines[i].text);
        if (!name) continue;
        if (span.header != std::string_view::npos) {
            span.last = i;
            return span;
        }
        if (same_name(*name, section)) span.header = i;
    }
    span.last = lines.size();
    return span;
}

std::optional<std::size_t> find_key(const std::vector<Line>& lines, const SectionSpan& span,
                                    std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.last; ++i) {
        const auto name = key_name(lines[i].text);
        if (name && same_name(*name, key)) return i;
    }
    return std::nullopt;
}

std::string_view unquote(std::string_view value) {
    value = trim_blanks(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// A line break or NUL inside a name or value would split its line or end the text early.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
    }
    return out;
}

// Ends the text with a line end, completing a lone CR rather than adding a second one.
void end_line(std::string& out) {
    if (out.empty() || out.back() == '\n') return;
    if (out.back() == '\r') {
        out += '\n';
    } else {
        out += line_end;
    }
}

}  // namespace

std::optional<std::string> find_profile_value(std::string_view content, std::string_view section,
                                              std::string_view key) {
    const std::vector<Line> lines = split_lines(content);
    const SectionSpan span = find_section(lines, section);
    if (span.header == std::string_view::npos) return std::nullopt;
    const auto line = find_key(lines, span, key);
    if (!line) return std::nullopt;
    const std::string_view text = lines[*line].text;
    const std::string_view value = unquote(text.substr(text.find('=') + 1));
    return std::string(value.substr(0, profile_value_limit));
}

std::string set_profile_value(std::string_view content, std::string_view section_name_given,
                              std::string_view key_given, std::string_view value) {
    const std::string section = one_line(section_name_given);
    const std::string key = one_line(key_given);
    const std::vector<Line> lines = split_lines(content);
    const SectionSpan span = find_section(lines, section);
    const std::string entry = key + "=" + one_line(value);
    std::string out;
    out.reserve(content.size() + entry.size() + section.size() + 8);

    if (span.header == std::string_view::npos) {
        out.append(content);
        end_line(out);
        out.append("[").append(section).append("]").append(line_end);
        return out.append(entry).append(line_end);
    }
    if (const auto line = find_key(lines, span, key)) {
        const Line& old = lines[*line];
        out.append(content.substr(0, old.begin)).append(entry);
        // Keep the old line's own ending.
        return out.append(content.substr(old.begin + old.text.size()));
    }
    // A new key goes after the section's last non-blank line.
    std::size_t after = span.header;
    for (std::size_t i = span.header + 1; i < span.last; ++i) {
        if (!trim_blanks(lines[i].text).empty()) after = i;
    }
    const std::size_t insert_at = lines[after].end;
    out.append(content.substr(0, insert_at));
    end_line(out);
    out.append(entry).append(line_end);
    return out.append(content.substr(insert_at));
}

}  // namespace marvanel::platform
