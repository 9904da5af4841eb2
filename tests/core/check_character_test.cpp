// SPDX-License-Identifier: MIT
#include "core/check_character.h"

#include <gtest/gtest.h>

#include <string>

namespace marvanel {
namespace {

// Published examples: ISO/IEC 7064's own (0794 -> 5, A12425GABC1234002 -> M), a German tax
// number (86095742719, MOD 11-10) and an ISAN (0000-0000-D07A-0090-Q-0000-0000-X, MOD 37-36).
TEST(CheckCharacter, PublishedVectors) {
    const struct {
        const char* body;
        char mod_11_10;
        char mod_37_36;
    } digit_cases[] = {
        {"0794", '5', 0},
        {"8609574271", '9', 0},
        {"", '1', 0},  // P = 10 and nothing read: (11 - 10) mod 10
    };
    for (const auto& c : digit_cases) EXPECT_EQ(iso7064_mod_11_10(c.body), c.mod_11_10) << c.body;

    const struct {
        const char* body;
        char expected;
    } alnum_cases[] = {
        {"A12425GABC1234002", 'M'},
        {"a12425gabc1234002", 'M'},  // letters read case-insensitively
        {"00000000D07A0090", 'Q'},
        {"00000000D07A009000000000", 'X'},
    };
    for (const auto& c : alnum_cases) EXPECT_EQ(iso7064_mod_37_36(c.body), c.expected) << c.body;
}

TEST(CheckCharacter, OfACodeLine) {
    const struct {
        const char* name;
        std::string line;
        char expected;
    } cases[] = {
        {"digits only: MOD 11-10", "0794", '5'},
        {"punctuation is not read", "07-9~4", '5'},
        {"a letter anywhere: MOD 37-36", "A12425GABC1234002", 'M'},
        {"connectors in a MOD 37-36 line", "A1242-5GABC-1234002", 'M'},
        // 测试 in GBK; then 丄, 81 41, whose second byte alone would read as 'A'.
        {"two-byte characters skipped", "\xB2\xE2\xCA\xD4" "0794", '5'},
        {"a GBK tail byte that looks like a letter", "\x81\x41" "0794", '5'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_character(c.line), c.expected) << c.name;
        EXPECT_TRUE(has_valid_check_character(c.line + c.expected)) << c.name;
    }
}

TEST(CheckCharacter, Validation) {
    const struct {
        const char* line;
        bool valid;
    } cases[] = {
        {"07945", true},
        {"07946", false},
        {"07495", false},  // two neighbours swapped
        {"A12425GABC1234002M", true},
        {"a12425gabc1234002m", true},
        {"A12425GABC1234002N", false},
        {"A12425GABC1234020M", false},
        {"0000-0000-D07A-0090-Q", true},
        {"", false},
        {"0794-", false},           // the line must end in the check character
        {"0794\xB6\xA1", false},    // ... not in a two-byte character
        {"1", true},                // the check of nothing is 1
    };
    for (const auto& c : cases) EXPECT_EQ(has_valid_check_character(c.line), c.valid) << c.line;
}

// Every single wrong character is caught, as the standard says: digits for a line of
// digits, digits and letters otherwise.
TEST(CheckCharacter, CatchesEverySingleWrongCharacter) {
    const std::string digits = "0123456789";
    const std::string symbols = digits + "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const std::string body : {"7K3Q9ZA", "0000", "999-12345", "A", "20261213"}) {
        const std::string line = body + check_character(body);
        const bool all_digits = line.find_first_not_of(digits + "-") == std::string::npos;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '-') continue;
            for (char c : all_digits ? digits : symbols) {
                if (c == line[i]) continue;
                std::string wrong = line;
                wrong[i] = c;
                EXPECT_FALSE(has_valid_check_character(wrong)) << wrong;
            }
        }
    }
}

}  // namespace
}  // namespace marvanel
