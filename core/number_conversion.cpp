// SPDX-License-Identifier: MIT
#include "core/number_conversion.h"

#include <locale.h>

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace marvanel {
namespace {

// Full-width GBK forms of ASCII (and a few look-alikes) become their single-byte form;
// a lone trailing lead byte is dropped.
Text fold_full_width(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // ASCII bytes pass through unchanged.
        if (lead < 0x80) {
            out.push_back(text[i]);
            continue;
        }
        // A lead byte with no trail byte after it ends the text and is dropped.
        if (i + 1 >= text.size()) break;
        const auto trail = static_cast<unsigned char>(text[++i]);
        // The trail byte with its top bit cleared gives the ASCII form, so trails A1 to FE become
        // 0x21 to 0x7E; A3 B0 becomes 0x30, "0".
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            out.push_back(static_cast<char>(trail & 0x7F));
        } else if (lead == 0xA1 && trail == 0xA1) {
            out.push_back(' ');
        } else if (lead == 0xA1 && trail == 0xAB) {
            out.push_back('~');
        } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
            out.push_back('*');
        } else {
            // Any other pair is kept whole; the trail byte was already consumed above, so it is
            // never taken as an ASCII character of its own.
            out.push_back(static_cast<char>(lead));
            out.push_back(static_cast<char>(trail));
        }
    }
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    // Space plus tab, LF, VT, FF and CR (0x09 to 0x0D).
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The C locale, so the decimal mark is always the point.
locale_t c_locale() {
    // Made once, on the first call, and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

// Folds first, then skips leading blanks, then copies sign, digits, point and exponent into a
// plain buffer; parsing stops at the first character that fits none of these.
double text_to_number(std::string_view text) {
    const Text folded = fold_full_width(text);
    std::size_t i = 0;
    const std::size_t n = folded.size();
    while (i < n && is_blank(folded[i])) ++i;

    // Copy the longest decimal number into a plain form strtod reads the same everywhere.
    Text number;
    if (i < n && (folded[i] == '+' || folded[i] == '-')) number.push_back(folded[i++]);
    bool has_digit = false;
    while (i < n && is_digit(folded[i])) number.push_back(folded[i++]), has_digit = true;
    if (i < n && folded[i] == '.') {
        number.push_back(folded[i++]);
        while (i < n && is_digit(folded[i])) number.push_back(folded[i++]), has_digit = true;
    }
    // A sign or point without any digit, such as "+" or ".e5", reads as 0.
    if (!has_digit) return 0.0;
    // A "d" or "D" exponent is accepted too and written as "e", the only form strtod takes.
    if (i < n && (folded[i] == 'e' || folded[i] == 'E' || folded[i] == 'd' || folded[i] == 'D')) {
        std::size_t j = i + 1;
        Text exponent = "e";
        if (j < n && (folded[j] == '+' || folded[j] == '-')) exponent.push_back(folded[j++]);
        // The exponent is kept only when a digit follows it, so "1e" and "1e+" both read as 1.
        if (j < n && is_digit(folded[j])) {
            while (j < n && is_digit(folded[j])) exponent.push_back(folded[j++]);
            number += exponent;
        }
    }
    // Only the copied number is parsed; a value beyond double's range comes back as infinity,
    // which truncate_to_int32 turns into 0.
    return strtod_l(number.c_str(), nullptr, c_locale());
}

std::int32_t truncate_to_int32(double value) {
    constexpr double two_to_63 = 9223372036854775808.0;
    // Below 2^63 the cast to int64 is defined for every value that is left.
    if (!std::isfinite(value) || std::fabs(value) >= two_to_63) return 0;
    const auto whole = static_cast<std::int64_t>(value);  // the cast always cuts toward zero
    // Going through uint32 keeps the low 32 bits: 4294967297.0 becomes 1, and 3000000000.0 becomes
    // -1294967296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole));
}

Text number_to_text(std::int32_t value) {
    Text out;
    // The int32 widens to int64, so both forms share one writer.
    append_number(out, value);
    return out;
}

Text number_to_text(double value) {
    std::array<char, 64> buffer{};
    // The general format with precision 13 picks fixed or exponent form as "%.13g" does; to_chars
    // ignores the locale.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 13);
    return Text(buffer.data(), result.ptr);
}

void append_number(Text& out, std::int64_t value) {
    // 24 bytes hold the 20 characters of the most negative int64, sign included.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

}  // namespace marvanel
