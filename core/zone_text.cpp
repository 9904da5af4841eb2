// SPDX-License-Identifier: MIT
#include "core/zone_text.h"

#include <array>

namespace marvanel {
namespace {

struct CharsetRow {
    ZoneKind kind;
    LetterCaseMode mode;  // ignored for Digits
    Charset charset;
};

// The bounds stop short of y and z in every case: those letters are never drawn.
constexpr std::array<CharsetRow, 7> charset_table{{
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
}};

// A constant bound lets the compiler replace the division by a multiplication.
template <std::uint32_t Bound>
void draw(Text& out, RandomSource& random, std::int32_t length, const char* characters) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    char* target = out.data() + start;
    for (std::int32_t i = 0; i < length; ++i) target[i] = characters[random.next_random() % Bound];
}

}  // namespace

Charset charset_for(ZoneKind kind, LetterCaseMode mode) {
    for (const CharsetRow& row : charset_table) {
        if (row.kind == kind && (kind == ZoneKind::Digits || row.mode == mode)) return row.charset;
    }
    return {};
}

void append_zone_text(Text& out, RandomSource& random, std::int32_t length, ZoneKind kind,
                      LetterCaseMode mode) {
    random.reseed_random();
    if (kind == ZoneKind::None) return;
    random.reseed_random();
    if (length <= 0) return;
    const Charset charset = charset_for(kind, mode);
    const char* characters = charset.characters.data();
    switch (charset.draw_bound) {
        case 10:
            return draw<10>(out, random, length, characters);
        case 24:
            return draw<24>(out, random, length, characters);
        case 34:
            return draw<34>(out, random, length, characters);
        case 48:
            return draw<48>(out, random, length, characters);
        case 58:
            return draw<58>(out, random, length, characters);
        default:
            return;  // a letter kind under an unknown mode draws nothing
    }
}

Text build_zone_text(RandomSource& random, std::int32_t length, ZoneKind kind,
                     LetterCaseMode mode) {
    Text out;
    append_zone_text(out, random, length, kind, mode);
    return out;
}

}  // namespace marvanel
