// SPDX-License-Identifier: MIT
#include "core/code_space.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/code_lines.h"
#include "tests/support/scripted_tick.h"

namespace marvanel {
namespace {

// Tests how a layout's code space is counted: the most distinct lines it can make, the bits its
// random part carries, the text shown to people for a count, and the file size predicted before a
// run. `zone` builds a selected zone without a prefix of the given length and kind, and each case
// places such zones into otherwise default settings. The expected numbers follow from the alphabet
// sizes the cases show: 10 digits, 24 letters per case, 58 mixed digits and letters and 32
// readable characters.
ZoneSettings zone(std::int32_t length, ZoneKind kind) {
    return {true, true, "", length, kind};
}

TEST(CodeSpace, DistinctLinesOfALayout) {
    const struct {
        const char* name;
        bool sequence;
        LetterCaseMode mode;
        std::vector<ZoneSettings> zones;
        // Counts at or past 2^64 become unlimited_lines: 10^19 still fits under 2^64, about 1.8 ×
        // 10^19, but the default layout's 21 digits do not. A sequence number makes every line
        // distinct, so it also counts as unlimited.
        std::uint64_t most;
    } cases[] = {
        {"two digits", false, letter_case::Mixed, {zone(2, ZoneKind::Digits)}, 100},
        {"every zone unselected", false, letter_case::Mixed, {}, 1},
        {"sequence numbers every line", true, letter_case::Mixed, {}, unlimited_lines},
        {"three small letters",
         false,
         letter_case::Lower,
         {zone(3, ZoneKind::Letters)},
         24 * 24 * 24},
        {"mixed digits and letters",
         false,
         letter_case::Mixed,
         {zone(2, ZoneKind::DigitsAndLetters)},
         58 * 58},
        {"letters without a case draw nothing", false, -1, {zone(5, ZoneKind::Letters)}, 1},
        {"length 0 and kind None",
         false,
         letter_case::Mixed,
         {zone(0, ZoneKind::Digits), zone(6, ZoneKind::None)},
         1},
        {"two zones multiply",
         false,
         letter_case::Upper,
         {zone(2, ZoneKind::Digits), zone(1, ZoneKind::Letters)},
         2400},
        {"readable characters: 32 each, whatever the case",
         false,
         letter_case::Mixed,
         {zone(3, ZoneKind::Readable)},
         32 * 32 * 32},
        {"19 digits still fit",
         false,
         letter_case::Mixed,
         {zone(19, ZoneKind::Digits)},
         10000000000000000000u},
        {"the default layout's 21 digits do not",
         false,
         letter_case::Mixed,
         {zone(5, ZoneKind::Digits), zone(4, ZoneKind::Digits), zone(4, ZoneKind::Digits),
          zone(4, ZoneKind::Digits), zone(4, ZoneKind::Digits)},
         unlimited_lines},
    };
    for (const auto& c : cases) {
        GenerationSettings s;
        s.sequence_enabled = c.sequence;
        s.letter_case_mode = c.mode;
        for (std::size_t n = 0; n < c.zones.size(); ++n) s.zones[n] = c.zones[n];
        EXPECT_EQ(most_distinct_lines(s), c.most) << c.name;
        // Where the count is finite and there is no sequence, the bits must equal log2 of the
        // count; 100 lines give about 6.64 bits.
        if (!c.sequence && c.most != unlimited_lines) {
            EXPECT_NEAR(random_part_bits(s), std::log2(static_cast<double>(c.most)), 1e-9)
                << c.name;
        }
    }
    // Five zones of 40 digits give 200 digits, whose strength of 200 × log2(10) bits is counted
    // even though the line count overflows.
    GenerationSettings wide;  // beyond 64 bits the strength is still counted
    for (ZoneSettings& z : wide.zones) z = zone(40, ZoneKind::Digits);
    EXPECT_NEAR(random_part_bits(wide), 200 * std::log2(10.0), 1e-9);
}

// Counts below 10^6 print exactly. From 10^6 up they print with one decimal and a power of ten;
// 9.96 × 10^7 rounds to 10.0 and so moves up to 1.0x10^8. 80 bits give 2^80, about 1.2 × 10^24.
TEST(CodeSpace, CountTextForPeople) {
    const struct {
        double bits;
        const char* text;
    } cases[] = {
        {0.0, "1"},
        {std::log2(100.0), "100"},
        {std::log2(999999.0), "999999"},
        {std::log2(1e6), "1.0x10^6"},
        {std::log2(1e16), "1.0x10^16"},
        {std::log2(9.96e7), "1.0x10^8"},  // rounds up into the next power
        {std::log2(2.449e7), "2.4x10^7"},
        {80.0, "1.2x10^24"},  // 16 readable characters
        {200 * std::log2(10.0), "1.0x10^200"},
    };
    for (const auto& c : cases) EXPECT_EQ(code_count_text(c.bits, "x"), c.text) << c.bits;
}

// The check character follows from the rest of the line, so it adds one byte to every line but no
// bits, and the count stays 32^4 for four readable characters.
TEST(CodeSpace, TheCheckCharacterAddsNoStrength) {
    GenerationSettings s;
    s.zones[0] = zone(4, ZoneKind::Readable);
    s.quantity = 10;
    const double bits = random_part_bits(s);
    const std::uint64_t bytes = fixed_line_bytes(s);
    s.check_character = true;
    EXPECT_DOUBLE_EQ(random_part_bits(s), bits);
    EXPECT_EQ(random_line_count(s), 32u * 32 * 32 * 32);
    EXPECT_EQ(fixed_line_bytes(s), bytes + 1);
}

// code_file_bytes must equal the bytes actually written. Start -1000 with quantity 1000 gives the
// numbers -999 to 0, wider than the last one; start 2147483600 with quantity 100 wraps past 2^31 -
// 1.
TEST(CodeSpace, FileSizeIsKnownBeforeTheRun) {
    const struct {
        const char* name;
        bool sequence;
        std::int32_t start, quantity;
    } cases[] = {
        {"no sequence", false, 0, 250},
        {"default numbers", true, 999, 1000},
        {"negative start padded", true, -3, 1000},
        {"numbers wider than the last one", true, -1000, 1000},
        {"numbers wrap past 2^31 - 1", true, 2147483600, 100},
        {"one line", true, 0, 1},
    };
    for (const auto& c : cases) {
        GenerationSettings s;
        s.sequence_enabled = c.sequence;
        s.sequence_prefix = "ok";
        s.sequence_start = c.start;
        s.quantity = c.quantity;
        s.connector_enabled = true;
        s.connector = "--";
        s.letter_case_mode = letter_case::Mixed;
        s.zones[0] = {true, false, "AB", 5, ZoneKind::Digits};
        s.zones[2] = {true, true, "ignored", 3, ZoneKind::Letters};
        s.zones[3] = {true, false, "C", 2, ZoneKind::None};
        testing::set_tick(7, 1);
        RandomSource random(testing::scripted_tick);
        std::uint64_t written = 0;
        generate_codes(s, random, [&](std::string_view block, std::int32_t) {
            written += block.size();
            return true;
        });
        // written sums every block the run hands over, so any byte the prediction leaves out shows
        // up here.
        EXPECT_EQ(code_file_bytes(s), written) << c.name;
    }
}

}  // namespace
}  // namespace marvanel
