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

// Over Crockford's 32: the check character is one of the 32, every single wrong symbol is
// caught, and a check character typed in small letters or as a look-alike still reads.
TEST(CheckCharacter, CrockfordsThirtyTwo) {
    const std::string crockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    std::string checks_seen;
    for (const std::string body : {"7K3Q9ZA", "0000", "999-12345", "A", "MV0001-4H7XZ", "",
                                   "\xB2\xE2" "8J-2W"}) {
        const char check = crockford_mod_33_32(body);
        ASSERT_NE(crockford.find(check), std::string::npos) << body;
        EXPECT_EQ(check_character(body, CheckSystem::Crockford32), check) << body;
        const std::string line = body + check;
        ASSERT_TRUE(has_valid_check_character(line, CheckSystem::Crockford32)) << line;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (crockford.find(line[i]) == std::string::npos) continue;  // not read
            for (char c : crockford + "U") {
                if (c == line[i]) continue;
                std::string wrong = line;
                wrong[i] = c;
                EXPECT_FALSE(has_valid_check_character(wrong, CheckSystem::Crockford32)) << wrong;
            }
        }
        std::string typed = line;
        for (char& c : typed) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        EXPECT_TRUE(has_valid_check_character(typed, CheckSystem::Crockford32)) << typed;
    }
    // Check characters that are look-alikes: 0 typed as o or O, 1 as i, I, l or L.
    const struct {
        char check;
        const char* typed_as;
    } look_alikes[] = {{'0', "oO"}, {'1', "iIlL"}};
    for (const auto& c : look_alikes) {
        int n = 0;
        while (crockford_mod_33_32("K" + std::to_string(n)) != c.check) ++n;
        const std::string body = "K" + std::to_string(n);
        for (const char* t = c.typed_as; *t; ++t) {
            EXPECT_TRUE(has_valid_check_character(body + *t, CheckSystem::Crockford32))
                << body << *t;
        }
    }
    // Over many bodies every one of the 32 comes up as a check character, and nothing else.
    for (int n = 0; n < 4000; ++n) checks_seen += crockford_mod_33_32("Q" + std::to_string(n));
    for (char c : crockford) EXPECT_NE(checks_seen.find(c), std::string::npos) << c;
    EXPECT_EQ(checks_seen.find_first_not_of(crockford), std::string::npos);
}

}  // namespace
}  // namespace marvanel
