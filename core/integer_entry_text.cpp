// SPDX-License-Identifier: MIT
#include "core/integer_entry_text.h"

#include <cstdint>
#include <limits>

namespace marvanel {

std::string integer_entry_text(std::string_view text) {
    // Blanks are the space and the control characters from tab through carriage return.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate in 64 bits, stopping once far beyond the 32-bit range.
    std::int64_t value = 0;
    // Reading stops at the first non-digit, so "12ab" gives "12", and no digits give the empty
    // text.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits past 2^40 are read but not added; the value is already out of range and the clamp
        // gives the same result.
        if (value < (std::int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    value = value > high ? high : value < low ? low : value;
    return value == 0 ? std::string() : std::to_string(value);
}

}  // namespace marvanel
