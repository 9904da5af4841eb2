// SPDX-License-Identifier: MIT
#include "core/code_reading.h"

#include "core/zone_text.h"

namespace marvanel {
namespace {

// A GBK lead byte (0x81-0xFE) starts a two-byte character, so callers skip the byte after it even
// when that byte falls in the ASCII range.
bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// What the codes of a layout can hold.
struct Letters {
    // Each flag turns true once any character the layout can print shows the trait, and it never
    // turns false again.
    bool small = false;
    bool capital = false;
    bool look_alike = false;  // i, l or o in either case
    bool outside_crockford = false;  // a letter that is not a capital of Crockford's 32
};

// Calls visit on every single-byte character of the GBK text.
template <typename Visit>
void for_each_ascii(std::string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_lead_byte(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        visit(text[i]);
    }
}

void add_fixed_text(Letters& letters, std::string_view text) {
    for_each_ascii(text, [&](char c) {
        letters.small = letters.small || (c >= 'a' && c <= 'z');
        letters.capital = letters.capital || (c >= 'A' && c <= 'Z');
        letters.look_alike = letters.look_alike || std::string_view("iloILO").find(c) !=
                                                           std::string_view::npos;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The list holds capitals only, so any small letter also counts as outside Crockford's 32.
        letters.outside_crockford = letters.outside_crockford ||
                                    (letter && std::string_view("ABCDEFGHJKMNPQRSTVWXYZ").find(c) ==
                                                   std::string_view::npos);
    });
}

void add_charset(Letters& letters, const Charset& charset) {
    // Only the characters below draw_bound can be drawn, so only they are scanned.
    add_fixed_text(letters, charset.characters.substr(0, charset.draw_bound));
}

Letters letters_of(const GenerationSettings& layout) {
    Letters letters;
    const bool connector = layout.connector_enabled;
    if (layout.sequence_enabled) add_fixed_text(letters, layout.sequence_prefix);
    if (connector) add_fixed_text(letters, layout.connector);
    for (const ZoneSettings& zone : layout.zones) {
        if (!zone.selected) continue;
        if (!zone.without_prefix) add_fixed_text(letters, zone.prefix);
        // A zone of length 0 prints nothing from its charset, so that charset's letters cannot
        // appear in a code.
        if (zone.length > 0) add_charset(letters, charset_for(zone.kind, layout.letter_case_mode));
    }
    return letters;
}

// A case other than Upper or Lower leaves the character as typed.
char fold(char c, CodeReading::Case letter_case) {
    if (letter_case == CodeReading::Case::Upper && c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (letter_case == CodeReading::Case::Lower && c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    return c;
}

char read_look_alike(char c) {
    switch (c) {
        case 'i':
        case 'I':
        case 'l':
        case 'L':
            return '1';
        case 'o':
        case 'O':
            return '0';
        default:
            return c;
    }
}

bool draws_readable(const GenerationSettings& layout) {
    for (const ZoneSettings& zone : layout.zones) {
        if (zone.selected && zone.length > 0 && zone.kind == ZoneKind::Readable) return true;
    }
    return false;
}

}  // namespace

CheckSystem check_system(const GenerationSettings& layout) {
    // Crockford32 needs at least one drawn Readable zone and no letter outside the 32 anywhere in
    // the fixed or drawn text; a single small letter, such as one in a prefix, falls back to
    // Iso7064.
    const bool crockford = draws_readable(layout) && !letters_of(layout).outside_crockford;
    return crockford ? CheckSystem::Crockford32 : CheckSystem::Iso7064;
}

CodeReading code_reading(const GenerationSettings& layout) {
    const Letters letters = letters_of(layout);
    CodeReading reading;
    // A layout with both small and capital letters keeps the default case, since folding would
    // change what was issued.
    if (!letters.small) {
        reading.letter_case = CodeReading::Case::Upper;
    } else if (!letters.capital) {
        reading.letter_case = CodeReading::Case::Lower;
    }
    // Look-alikes are read as digits only when the layout never prints i, l or o, so no issued
    // letter is changed by it.
    reading.look_alikes = !letters.look_alike;
    reading.check_character = layout.check_character;
    reading.check_system = check_system(layout);
    return reading;
}

Text normalize_code(std::string_view typed, const CodeReading& reading) {
    Text out(typed);
    // out.size() means no position: a code ending in a two-byte character has no check character
    // to treat.
    std::size_t last_single = out.size();  // where the check character would stand
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (is_lead_byte(static_cast<unsigned char>(out[i]))) {
            ++i;
            last_single = out.size();
            continue;
        }
        last_single = i;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (is_lead_byte(static_cast<unsigned char>(out[i]))) {
            ++i;
            continue;
        }
        // With Upper case, look-alikes on and a check character, "ab1o" gives "AB1O" in Iso7064
        // but "AB10" in Crockford32, because only there does the last character read o as 0.
        if (reading.check_character && i == last_single) {
            out[i] = fold(out[i], CodeReading::Case::Upper);
            if (reading.check_system == CheckSystem::Crockford32) out[i] = read_look_alike(out[i]);
            continue;
        }
        out[i] = fold(out[i], reading.letter_case);
        if (reading.look_alikes) out[i] = read_look_alike(out[i]);
    }
    return out;
}

// The reading is worked out again from the layout on every call.
Text normalize_code(std::string_view typed, const GenerationSettings& layout) {
    return normalize_code(typed, code_reading(layout));
}

}  // namespace marvanel
