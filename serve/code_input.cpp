// SPDX-License-Identifier: MIT
#include "serve/code_input.h"

#include "core/check_character.h"
#include "platform/gbk_encoding.h"

namespace marvanel::serve {

namespace {

constexpr std::string_view ideographic_space = "\xE3\x80\x80";

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    for (;;) {
        if (!text.empty() && is_ascii_space(text.front())) {
            text.remove_prefix(1);
        } else if (!text.empty() && is_ascii_space(text.back())) {
            text.remove_suffix(1);
        } else if (text.starts_with(ideographic_space)) {
            text.remove_prefix(ideographic_space.size());
        } else if (text.ends_with(ideographic_space)) {
            text.remove_suffix(ideographic_space.size());
        } else {
            return text;
        }
    }
}

// Well-formed UTF-8 as RFC 3629 has it: shortest forms only, no surrogates, at most U+10FFFF.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

CodeInput read_code(std::string_view raw) {
    if (raw.find('\0') != std::string_view::npos) return {{}, CodeRefusal::HasNul};
    if (!is_utf8(raw)) return {{}, CodeRefusal::NotUtf8};
    const std::string_view code = trimmed(raw);
    if (code.size() > max_code_bytes) return {{}, CodeRefusal::TooLong};
    return {std::string(code), CodeRefusal::None};
}

std::string_view refusal_text(CodeRefusal refusal) {
    switch (refusal) {
        case CodeRefusal::None: return "";
        case CodeRefusal::TooLong: return "code longer than 256 bytes";
        case CodeRefusal::HasNul: return "code holds a NUL character";
        case CodeRefusal::NotUtf8: return "code is not valid UTF-8";
    }
    return "";
}

bool is_malformed(std::string_view code, bool has_check_character, CheckSystem system) {
    if (code.empty()) return true;
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    // The check character is computed over the code's GBK form, the form it was issued in.
    return has_check_character && !has_valid_check_character(platform::utf8_to_gbk(code), system);
}

std::vector<std::string> readings_of(std::string_view code, const CodeReading& reading) {
    std::vector<std::string> readings{std::string(code)};
    // The rules work on the issued GBK form, where two-byte characters are never touched; a
    // text GBK cannot hold was never issued, so it has no second reading.
    const std::string gbk = platform::utf8_to_gbk(code);
    if (platform::gbk_to_utf8(gbk) != code) return readings;
    std::string issued = platform::gbk_to_utf8(normalize_code(gbk, reading));
    if (issued != code) readings.push_back(std::move(issued));
    return readings;
}

bool all_malformed(const std::vector<std::string>& readings, bool has_check_character,
                   CheckSystem system) {
    for (const std::string& text : readings) {
        if (!is_malformed(text, has_check_character, system)) return false;
    }
    return true;
}

}  // namespace marvanel::serve
