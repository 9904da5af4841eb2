// SPDX-License-Identifier: MIT
#include "check/code_text.h"

namespace marvanel::check {
namespace {

// U+3000 spelled as its three UTF-8 bytes, so trim_blanks removes it from either end as one unit,
// three bytes at a time.
constexpr std::string_view ideographic_space = "\xE3\x80\x80";

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

// Walks the text one sequence at a time. The lead byte fixes the sequence length and the allowed
// range of the second byte only; every later byte must be 0x80–0xBF. E0 raises that second-byte
// floor to A0 (no overlong forms). ED lowers the ceiling to 9F (no surrogates). F0 raises the
// floor to 90 and F4 lowers the ceiling to 8F, which keeps code points within U+10FFFF. C0, C1 and
// F5–FF never start a sequence.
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
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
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

// Removes one blank per pass, from whichever end has one, and loops until neither end does. So
// mixed runs such as an ideographic space then a tab are removed whole, and a text of blanks alone
// becomes empty.
std::string_view trim_blanks(std::string_view text) {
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

// Checks byte by byte, and bytes of multi-byte UTF-8 are all at least 0x80. So only C0 controls
// and DEL count; C1 controls such as U+0085 are not reported.
bool has_control_character(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace marvanel::check
