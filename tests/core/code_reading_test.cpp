// SPDX-License-Identifier: MIT
#include "core/code_reading.h"

#include <gtest/gtest.h>

#include "core/check_character.h"
#include "core/code_lines.h"
#include "tests/support/fake_secure_fill.h"

namespace marvanel {
namespace {

// Tests normalize_code, which reads typed text into the form a layout issues, and checks that
// every sample line a layout builds reads back unchanged, with a valid check character where one
// is added. `layout` builds settings with quantity 10, '-' connectors and one or two selected
// six-character zones without prefixes. The cases show that case folding and look-alike reading
// depend on the kinds of zones present, on the letter case mode and on whether there is a check
// character.
GenerationSettings layout(LetterCaseMode mode, ZoneKind first, ZoneKind second = ZoneKind::None) {
    GenerationSettings s;
    s.letter_case_mode = mode;
    s.quantity = 10;
    s.connector_enabled = true;
    s.connector = "-";
    s.zones[0] = {true, true, "", 6, first};
    if (second != ZoneKind::None) s.zones[1] = {true, true, "", 6, second};
    return s;
}

TEST(NormalizeCode, ReadsWhatCannotStandForAnotherCode) {
    using Z = ZoneKind;
    namespace lc = letter_case;
    // A prefix with small letters ("lot") must stay as typed; 'l' in the prefix is not read as
    // '1', even though the zone after it is readable.
    GenerationSettings with_prefix = layout(lc::Upper, Z::Readable);
    with_prefix.zones[0].without_prefix = false;
    with_prefix.zones[0].prefix = "lot";
    GenerationSettings checked = layout(lc::Lower, Z::Readable);
    checked.check_character = true;
    GenerationSettings upper_checked = layout(lc::Upper, Z::DigitsAndLetters);
    upper_checked.check_character = true;
    const struct {
        const char* name;
        GenerationSettings layout;
        const char* typed;
        const char* read;
    } cases[] = {
        {"readable: small letters and look-alikes", layout(lc::Mixed, Z::Readable), "o1il-abz",
         "0111-ABZ"},
        {"readable and digits", layout(lc::Lower, Z::Readable, Z::Digits), "4oLk-Io9",
         "401K-109"},
        {"digits only: look-alikes read", layout(lc::Upper, Z::Digits), "12o45l", "120451"},
        {"capital letters: folded, O stays a letter", layout(lc::Upper, Z::DigitsAndLetters),
         "o0il-x", "O0IL-X"},
        {"small letters: folded down", layout(lc::Lower, Z::Letters), "AbCd", "abcd"},
        {"mixed case: nothing changes", layout(lc::Mixed, Z::DigitsAndLetters), "aB0o", "aB0o"},
        {"readable beside mixed letters: case kept", layout(lc::Mixed, Z::Readable, Z::Letters),
         "ab-o1", "ab-o1"},
        {"a prefix with small letters keeps case and look-alikes", with_prefix, "lotab", "lotab"},
        {"readable check character: a capital, look-alikes read", checked, "ab0oio", "AB0010"},
        {"other check characters: a capital, never a look-alike", upper_checked, "ab0o",
         "AB0O"},
        {"two-byte characters untouched", layout(lc::Upper, Z::Readable),
         "\x81\x6F" "ab", "\x81\x6F" "AB"},  // 81 6F: its tail alone would read as 'o'
    };
    // For example, in a mixed-case readable layout "o1il-abz" reads as "0111-ABZ": small letters
    // go up and o, i, l become 0, 1, 1.
    for (const auto& c : cases) EXPECT_EQ(normalize_code(c.typed, c.layout), c.read) << c.name;
}

// Every line a layout makes reads back as itself, so no typed text stands for two codes.
TEST(NormalizeCode, IssuedLinesReadAsThemselves) {
    using Z = ZoneKind;
    namespace lc = letter_case;
    // Covers each letter case mode with readable, letter and digit zones, alone and mixed.
    const GenerationSettings layouts[] = {
        layout(lc::Upper, Z::Readable),         layout(lc::Lower, Z::Readable, Z::Letters),
        layout(lc::Mixed, Z::DigitsAndLetters), layout(lc::Lower, Z::DigitsAndLetters),
        layout(lc::Upper, Z::Letters, Z::Digits),
    };
    SecureRandom random(testing::fake_secure_fill);
    for (GenerationSettings s : layouts) {
        for (bool check : {false, true}) {
            s.check_character = check;
            // 200 samples per layout, each built with and without a check character; every one
            // must read back as itself.
            for (int i = 0; i < 200; ++i) {
                const Text line = build_sample_line(s, random);
                ASSERT_EQ(normalize_code(line, s), line);
                if (check) {
                    ASSERT_TRUE(has_valid_check_character(line, check_system(s))) << line;
                }
            }
        }
    }
}

}  // namespace
}  // namespace marvanel
