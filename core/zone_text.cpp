// SPDX-License-Identifier: MIT
#include "core/zone_text.h"

#include <array>
#include <type_traits>

namespace marvanel {
namespace {

struct CharsetRow {
    ZoneKind kind;
    LetterCaseMode mode;  // ignored for Digits and Readable
    Charset charset;
};

// The bounds stop short of y and z in every case: those letters are never drawn.
constexpr std::array<CharsetRow, 8> charset_table{{
    {ZoneKind::Digits, 0, {"0123456789", 10}},
    {ZoneKind::Letters, letter_case::Lower, {"abcdefghijklmnopqrstuvwxyz", 24}},
    {ZoneKind::Letters, letter_case::Upper, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 24}},
    {ZoneKind::Letters,
     letter_case::Mixed,
     {"AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz", 48}},
    {ZoneKind::DigitsAndLetters, letter_case::Lower, {"0123456789abcdefghijklmnopqrstuvwxyz", 34}},
    {ZoneKind::DigitsAndLetters, letter_case::Upper, {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 34}},
    {ZoneKind::DigitsAndLetters,
     letter_case::Mixed,
     {"0123456789AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz", 58}},
    // Crockford's symbols: nothing to mistake for 0, 1 or V, one case, Y and Z included.
    {ZoneKind::Readable, 0, {crockford_symbols, 32}},
}};

// Calls draw with the bound as a constant, so the division becomes a multiplication; the
// bounds are those of the charset table. Any other bound draws nothing.
template <typename Draw>
void with_constant_bound(std::uint32_t bound, Draw&& draw) {
    switch (bound) {
        case 10:
            return draw(std::integral_constant<std::uint32_t, 10>{});
        case 24:
            return draw(std::integral_constant<std::uint32_t, 24>{});
        case 32:
            return draw(std::integral_constant<std::uint32_t, 32>{});
        case 34:
            return draw(std::integral_constant<std::uint32_t, 34>{});
        case 48:
            return draw(std::integral_constant<std::uint32_t, 48>{});
        case 58:
            return draw(std::integral_constant<std::uint32_t, 58>{});
        default:
            return;
    }
}

// Makes room for `length` characters and has `fill(target, bound)` write them, with the
// bound of the charset as a constant.
template <typename Fill>
void append_drawn(Text& out, std::int32_t length, const Charset& charset, Fill&& fill) {
    if (length <= 0) return;
    with_constant_bound(charset.draw_bound, [&](auto bound) {
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(length));
        fill(out.data() + start, bound);
    });
}

}  // namespace

Charset charset_for(ZoneKind kind, LetterCaseMode mode) {
    for (const CharsetRow& row : charset_table) {
        const bool any_case = kind == ZoneKind::Digits || kind == ZoneKind::Readable;
        if (row.kind == kind && (any_case || row.mode == mode)) return row.charset;
    }
    return {};
}

void append_zone_text(Text& out, RandomSource& random, std::int32_t length, ZoneKind kind,
                      LetterCaseMode mode) {
    random.reseed_random();
    if (kind == ZoneKind::None) return;
    random.reseed_random();
    // A letter kind under an unknown mode has no charset and draws nothing.
    const Charset charset = charset_for(kind, mode);
    append_drawn(out, length, charset, [&](char* target, auto bound) {
        random.pick<bound()>(target, static_cast<std::size_t>(length), charset.characters.data());
    });
}

void append_secure_zone_text(Text& out, SecureRandom& random, std::int32_t length, ZoneKind kind,
                             LetterCaseMode mode) {
    const Charset charset = charset_for(kind, mode);
    append_drawn(out, length, charset, [&](char* target, auto bound) {
        random.pick<bound()>(target, static_cast<std::size_t>(length), charset.characters.data());
    });
}

void draw_exact_characters(char* target, std::int32_t length, const Charset& charset,
                           RandomSource& random) {
    if (length <= 0) return;
    with_constant_bound(charset.draw_bound, [&](auto bound) {
        random.pick<bound()>(target, static_cast<std::size_t>(length), charset.characters.data());
    });
}

void draw_secure_characters(char* target, std::int32_t length, const Charset& charset,
                            SecureRandom& random) {
    if (length <= 0) return;
    with_constant_bound(charset.draw_bound, [&](auto bound) {
        random.pick<bound()>(target, static_cast<std::size_t>(length), charset.characters.data());
    });
}

Text build_zone_text(RandomSource& random, std::int32_t length, ZoneKind kind,
                     LetterCaseMode mode) {
    Text out;
    append_zone_text(out, random, length, kind, mode);
    return out;
}

}  // namespace marvanel
