// SPDX-License-Identifier: MIT
// The register's layout text read back: every line a layout makes fits what is read back,
// and a line with a slip does not.
#include <gtest/gtest.h>

#include <string>

#include "check/code_check.h"
#include "check/layout_text.h"
#include "core/code_lines.h"
#include "core/secure_random.h"
#include "platform/gbk_encoding.h"
#include "generation/register_layout.h"
#include "tests/support/fake_secure_fill.h"

namespace marvanel::check {
namespace {

// Makes a selected zone. An empty prefix means the zone has none, and a given prefix is stored as
// GBK, the way settings hold it.
ZoneSettings zone(ZoneKind kind, std::int32_t length, std::string prefix = {}) {
    ZoneSettings z;
    z.selected = true;
    z.kind = kind;
    z.length = length;
    z.without_prefix = prefix.empty();
    z.prefix = platform::utf8_to_gbk(prefix);
    return z;
}

struct Case {
    const char* name;
    GenerationSettings settings;
};

// Zones fill from the first, and the rest keep GenerationSettings defaults. A quantity of 120 sets
// how many lines are checked below; a connector or sequence is enabled only when given.
GenerationSettings layout(std::initializer_list<ZoneSettings> zones, LetterCaseMode mode,
                          bool check, const char* connector = nullptr,
                          const char* sequence = nullptr) {
    GenerationSettings s;
    int n = 0;
    for (const ZoneSettings& z : zones) s.zones[static_cast<std::size_t>(n++)] = z;
    s.letter_case_mode = mode;
    s.check_character = check;
    s.quantity = 120;
    if (connector) {
        s.connector_enabled = true;
        s.connector = platform::utf8_to_gbk(connector);
    }
    if (sequence) {
        s.sequence_enabled = true;
        s.sequence_prefix = platform::utf8_to_gbk(sequence);
        s.sequence_start = 995;
    }
    return s;
}

TEST(LayoutText, EveryLineOfALayoutFitsItsStoredTextReadBack) {
    const Case cases[] = {
        {"digits with a check digit", layout({zone(ZoneKind::Digits, 12)}, -1, true)},
        {"readable with a check character", layout({zone(ZoneKind::Readable, 10)}, 1, true)},
        {"prefix and capitals", layout({zone(ZoneKind::DigitsAndLetters, 8, "AB")}, 1, false)},
        {"mixed letters, two zones, a connector",
         layout({zone(ZoneKind::Letters, 4), zone(ZoneKind::Digits, 5, "防伪")}, 2, false, "-")},
        {"a sequence and a prefix holding a quote and a comma",
         layout({zone(ZoneKind::Digits, 6, "q\", 6 digits; ")}, 0, true, "_", "S\" from 1")},
    };
    // Draws through the test's fake fill rather than the system source.
    SecureRandom random(testing::fake_secure_fill);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = register_layout_text(c.settings);
        const auto read = parse_layout_text(text);
        ASSERT_TRUE(read) << text;
        // Round trip: settings read back from the text must make the same text again, so the text
        // loses no layout field.
        GenerationSettings again = read->settings;
        again.quantity = c.settings.quantity;  // the text gives the width, not the quantity
        EXPECT_EQ(register_layout_text(again), text);
        const std::int32_t width = number_width(c.settings);
        EXPECT_EQ(read->sequence_width, c.settings.sequence_enabled ? width : 0);
        // Checks every seventeenth line, 1, 18, 35 up to 120, which is eight lines per case.
        for (std::int32_t line = 1; line <= c.settings.quantity; line += 17) {
            const Text made = build_secure_line(c.settings, line, width, random);
            EXPECT_TRUE(fits_layout(made, *read)) << made;
            Text slipped = made;
            // The last character is swapped for '#', or for '$' when it already is '#', so it
            // always differs. A slip at the end, or a missing first character, must not fit.
            slipped.back() = slipped.back() == '#' ? '$' : '#';
            EXPECT_FALSE(fits_layout(slipped, *read)) << slipped;
            EXPECT_FALSE(fits_layout(made.substr(1), *read)) << made;
        }
    }
    // Text that is not a layout, or a layout with an extra part after it, parses to nothing.
    EXPECT_FALSE(parse_layout_text("imported from /tmp/codes.xlsx"));
    EXPECT_FALSE(parse_layout_text("zone 1: 10 digits; capital letters; extra"));
}

}  // namespace
}  // namespace marvanel::check
