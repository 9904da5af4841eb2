// SPDX-License-Identifier: MIT
#include "core/code_lines.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>
#include <vector>

#include "core/check_character.h"
#include "core/code_reading.h"
#include "core/code_space.h"
#include "core/zone_text.h"
#include "tests/support/fake_secure_fill.h"
#include "tests/support/code_lines.h"
#include "tests/support/scripted_tick.h"

namespace marvanel {
namespace {

using testing::scripted_tick;
using testing::set_tick;
using testing::split_lines;

// Tests how code lines are generated: padding of sequence numbers, the split into blocks,
// placement of connectors and prefixes, the order in which zones draw, sample lines and check
// characters. Each run uses a RandomSource over a scripted tick reset by set_tick, so two runs
// with equal settings draw the same characters. `generate` collects every block handed to the
// callback, and `Blocks::bytes` joins them into the file contents. `sequence_only` builds settings
// in which only the sequence number is enabled; individual tests add zones, connectors and check
// characters on top.
GenerationSettings sequence_only(std::int32_t start, std::int32_t quantity) {
    GenerationSettings s;
    s.sequence_enabled = true;
    s.sequence_start = start;
    s.quantity = quantity;
    return s;
}

// Keeps each block separate so tests can count lines per block; `bytes` joins them in order into
// the whole file.
struct Blocks {
    std::vector<std::string> blocks;
    std::string bytes() const {
        std::string all;
        for (const auto& b : blocks) all += b;
        return all;
    }
};

// Resets the scripted tick on every call, so calling this twice with equal settings gives equal
// bytes. CheckCharacterEndsEveryLine relies on that to compare lines with and without the check
// character.
Blocks generate(const GenerationSettings& settings) {
    set_tick(1000, 1);
    RandomSource random(scripted_tick);
    Blocks run;
    generate_codes(settings, random, [&](std::string_view block, std::int32_t) {
        run.blocks.emplace_back(block);
        return true;
    });
    return run;
}

// Zeros go in front of the whole text, minus sign included: -2 at width 3 gives "0-2". A width no
// larger than the text, or a negative width, leaves the number as it is, and INT32_MIN prints in
// full.
TEST(PadSequenceNumber, ZerosGoInFrontOfTheWholeText) {
    EXPECT_EQ(pad_sequence_number(-2, 3), "0-2");
    EXPECT_EQ(pad_sequence_number(7, 4), "0007");
    EXPECT_EQ(pad_sequence_number(12345, 3), "12345");
    EXPECT_EQ(pad_sequence_number(5, -1), "5");
    EXPECT_EQ(pad_sequence_number(-2147483647 - 1, 10), "-2147483648");
}

// The first line carries start + 1; start -10 gives -9, -8, -7. With start INT32_MAX the number
// wraps to INT32_MIN. The table gives the expected width for each case.
TEST(GenerateCodes, SequenceNumbersAndWidths) {
    const struct {
        const char* name;
        std::int32_t start, quantity, width;
        std::vector<std::string> first, last;
    } cases[] = {
        {"start_0_qty_1000", 0, 1000, 4, {"0001", "0002"}, {"1000"}},
        {"start_0_qty_5", 0, 5, 1, {"1", "2", "3", "4", "5"}, {"5"}},
        {"start_0_qty_100", 0, 100, 3, {"001"}, {"100"}},
        {"start_999_qty_1000", 999, 1000, 4, {"1000", "1001"}, {"1999"}},
        {"start_minus_3", -3, 1000, 3, {"0-2", "0-1", "000", "001", "002"}, {"997"}},
        {"start_minus_10", -10, 3, 2, {"-9", "-8", "-7"}, {"-7"}},
        {"start_int32_max", 2147483647, 2, 10, {"-2147483648", "-2147483647"}, {"-2147483647"}},
    };
    for (const auto& c : cases) {
        const GenerationSettings settings = sequence_only(c.start, c.quantity);
        EXPECT_EQ(number_width(settings), c.width) << c.name;
        const auto lines = split_lines(generate(settings).bytes());
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.quantity)) << c.name;
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(lines[i], c.first[i]) << c.name;
        // Only the final entry of `last` is compared, against the final line.
        EXPECT_EQ(lines.back(), c.last.back()) << c.name;
    }
}

// The first block holds 99 lines and every later block up to 100, so 250 lines split as 99, 100,
// 51. A zero or negative quantity still yields one empty block.
TEST(GenerateCodes, BlocksOfAHundredLines) {
    const struct {
        std::int32_t quantity;
        std::vector<std::size_t> lines_per_block;
    } cases[] = {
        {99, {99}}, {100, {99, 1}}, {101, {99, 2}}, {250, {99, 100, 51}},
        {1, {1}},   {0, {0}},       {-5, {0}},
    };
    for (const auto& c : cases) {
        const Blocks run = generate(sequence_only(0, c.quantity));
        std::vector<std::size_t> counts;
        for (const auto& block : run.blocks) counts.push_back(split_lines(block).size());
        EXPECT_EQ(counts, c.lines_per_block) << c.quantity;
    }
    // The second block of a 250-line run from start 0 carries sequence numbers 100 through 199.
    const auto lines = split_lines(generate(sequence_only(0, 250)).blocks[1]);
    EXPECT_EQ(lines.front(), "100");
    EXPECT_EQ(lines.back(), "199");
}

// Start 999 and quantity 1000 give the numbers 1000 to 1999 at width 4. The second zone drops its
// "ignored" prefix because without_prefix is set. There are 99 + 9 × 100 + 1 = 1000 lines, in 11
// blocks.
TEST(GenerateCodes, WorkedExample) {
    GenerationSettings s = sequence_only(999, 1000);
    s.sequence_prefix = "ok";
    s.connector_enabled = true;
    s.connector = "-";
    s.letter_case_mode = letter_case::Upper;
    s.zones[0] = {true, false, "A", 4, ZoneKind::Digits};
    s.zones[1] = {true, true, "ignored", 6, ZoneKind::Letters};
    const Blocks run = generate(s);
    ASSERT_EQ(run.blocks.size(), 11u);
    for (std::size_t b = 0; b < 10; ++b)
        EXPECT_EQ(split_lines(run.blocks[b]).size(), b ? 100u : 99u);
    // The eleventh block holds only the final line of the run.
    EXPECT_EQ(split_lines(run.blocks[10]),
              std::vector<std::string>{split_lines(run.bytes()).back()});

    const auto lines = split_lines(run.bytes());
    ASSERT_EQ(lines.size(), 1000u);
    // Capital letters are drawn from A to X only, never Y or Z.
    const std::regex shape("ok(\\d{4})-A\\d{4}-[A-X]{6}");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, shape)) << lines[i];
        EXPECT_EQ(std::stoi(m[1]), 1000 + static_cast<int>(i));
    }
}

// The connector goes after the sequence number and before each selected zone, even when an earlier
// zone is off; with no sequence and zone 0 off, the line still starts with the connector ("~B#").
// An empty zone 5 still adds its connector, and with connectors disabled the parts are simply
// joined.
TEST(BuildCodeLine, ConnectorPlacement) {
    const auto zone = [](bool selected, bool without_prefix, const char* prefix, int length) {
        return ZoneSettings{selected, without_prefix, prefix, length, ZoneKind::Digits};
    };
    const auto settings = [&](bool sequence, bool connector, std::array<ZoneSettings, 5> zones) {
        GenerationSettings s;
        s.sequence_enabled = sequence;
        s.sequence_prefix = "S";
        s.sequence_start = 0;
        s.quantity = 9;
        s.connector_enabled = connector;
        s.connector = "~";
        s.zones = zones;
        return s;
    };
    const ZoneSettings off{};
    const struct {
        const char* name;
        GenerationSettings settings;
        const char* expected;  // # stands for a random digit
    } cases[] = {
        {"no_sequence_no_zones", settings(false, true, {off, off, off, off, off}), ""},
        {"sequence_no_zones", settings(true, true, {off, off, off, off, off}), "S1~"},
        {"zone_1_off_no_sequence",
         settings(false, true, {off, zone(true, false, "B", 1), off, off, off}), "~B#"},
        {"zone_1_off_with_sequence",
         settings(true, true, {off, zone(true, false, "B", 1), off, off, off}), "S1~~B#"},
        {"zone_5_empty_ends_in_connector",
         settings(false, true, {zone(true, true, "A", 2), off, off, off, zone(true, true, "P", 0)}),
         "##~"},
        {"connector_off",
         settings(true, false,
                  {zone(true, false, "A", 1), zone(true, false, "B", 2), off, off, off}),
         "S1A#B##"},
        {"without_prefix_drops_prefix",
         settings(false, false,
                  {zone(true, true, "A", 2), zone(true, false, "B", 1), off, off, off}),
         "##B#"},
        {"all_zones",
         settings(true, true,
                  {zone(true, false, "a", 1), zone(true, false, "b", 1), zone(true, false, "c", 1),
                   zone(true, false, "d", 1), zone(true, false, "e", 1)}),
         "S1~a#~b#~c#~d#~e#"},
    };
    for (const auto& c : cases) {
        set_tick(1000);
        RandomSource random(scripted_tick);
        const std::string line = build_code_line(c.settings, 1, 1, random);
        std::string pattern;
        // '#' becomes \d and every other character stays literal; none of the expected strings
        // contain regex metacharacters.
        for (const char* p = c.expected; *p; ++p) pattern += *p == '#' ? "\\d" : std::string(1, *p);
        EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << c.name << ": " << line;
    }
}

// Both zones draw from the one source, in zone order: replaying the same tick script through
// build_zone_text for each zone must give the same line. "8067" pins down what the script
// produces.
TEST(BuildCodeLine, ZonesDrawInOrderFromOneSource) {
    GenerationSettings s;
    s.quantity = 1;
    s.letter_case_mode = letter_case::Upper;
    s.zones[0] = {true, true, "", 4, ZoneKind::Digits};
    s.zones[2] = {true, true, "", 6, ZoneKind::DigitsAndLetters};
    set_tick(1000);
    RandomSource expected_source(scripted_tick);
    const std::string first = build_zone_text(expected_source, 4, ZoneKind::Digits, 1);
    const std::string second = build_zone_text(expected_source, 6, ZoneKind::DigitsAndLetters, 1);
    set_tick(1000);
    RandomSource random(scripted_tick);
    EXPECT_EQ(build_code_line(s, 1, 1, random), first + second);
    EXPECT_EQ(first, "8067");
}

// Settings with nothing selected still write one CRLF per line.
TEST(GenerateCodes, EmptyLinesStillEndInCrLf) {
    GenerationSettings s;
    s.quantity = 3;
    EXPECT_EQ(generate(s).bytes(), "\r\n\r\n\r\n");
}

// The sample is line 1 of the run: start + 1, padded to the width of start + quantity.
TEST(BuildSampleLine, ShowsTheFirstLineOfTheRun) {
    // MV prefix, 4 digits after "A" and 5 readable characters; in the shapes, [0-9A-HJKMNP-TV-Z]
    // is Crockford's 32, which leaves out I, L, O and U.
    const auto layout = [](std::int32_t start, std::int32_t quantity) {
        GenerationSettings s = sequence_only(start, quantity);
        s.sequence_prefix = "MV";
        s.connector_enabled = true;
        s.connector = "-";
        s.letter_case_mode = letter_case::Upper;
        s.zones[0] = {true, false, "A", 4, ZoneKind::Digits};
        s.zones[1] = {true, true, "", 5, ZoneKind::Readable};
        return s;
    };
    GenerationSettings no_sequence = layout(0, 1000);
    no_sequence.sequence_enabled = false;
    GenerationSettings checked = layout(0, 1000);
    checked.check_character = true;
    GenerationSettings digits_checked = sequence_only(1, 99);
    digits_checked.check_character = true;
    // With start 1 and ten million lines the last number, 10000001, has 8 digits, so the sample
    // number 2 shows as 00000002. digits_checked pads 2 to "002" (width of 100) and adds the MOD
    // 11-10 digit 4.
    const struct {
        const char* name;
        GenerationSettings settings;
        const char* shape;
    } cases[] = {
        {"start 1, ten million lines: 8 digits", layout(1, 10000000),
         "MV00000002-A\\d{4}-[0-9A-HJKMNP-TV-Z]{5}"},
        {"start 0, a thousand lines", layout(0, 1000), "MV0001-A\\d{4}-[0-9A-HJKMNP-TV-Z]{5}"},
        {"negative start padded in front", layout(-3, 1000), "MV0-2-A\\d{4}-[0-9A-HJKMNP-TV-Z]{5}"},
        {"no sequence", no_sequence, "A\\d{4}-[0-9A-HJKMNP-TV-Z]{5}"},
        {"readable: a check character of the 32", checked,
         "MV0001-A\\d{4}-[0-9A-HJKMNP-TV-Z]{5}[0-9A-HJKMNP-TV-Z]"},
        {"digits only: the MOD 11-10 digit", digits_checked, "0024"},
    };
    // The fake fill makes the secure source give repeatable draws, so each sample is fixed from
    // run to run.
    SecureRandom random(testing::fake_secure_fill);
    for (const auto& c : cases) {
        const std::string line = build_sample_line(c.settings, random);
        EXPECT_TRUE(std::regex_match(line, std::regex(c.shape))) << c.name << ": " << line;
        // The line length equals the fixed bytes plus the number width, so the sample takes the
        // full width of the last number.
        EXPECT_EQ(line.size(), fixed_line_bytes(c.settings) +
                                   (c.settings.sequence_enabled
                                        ? static_cast<std::size_t>(number_width(c.settings))
                                        : 0))
            << c.name;
        if (c.settings.check_character) {
            EXPECT_TRUE(has_valid_check_character(line, check_system(c.settings))) << c.name;
        }
    }
}

// The check character follows from the rest: the same draws make the same lines, each with
// its check character added, and the file size is still known beforehand.
TEST(GenerateCodes, CheckCharacterEndsEveryLine) {
    // Numbers 999 to 1298 with a GBK prefix; the prefix is not read by the check, so the digits
    // variant must end in a digit.
    GenerationSettings s = sequence_only(998, 300);
    s.connector_enabled = true;
    s.connector = "-";
    s.letter_case_mode = letter_case::Lower;
    s.zones[0] = {true, false, "\xB2\xE2", 3, ZoneKind::Letters};  // a GBK prefix
    GenerationSettings digits = s;
    digits.zones[0].kind = ZoneKind::Digits;
    for (const GenerationSettings& plain : {s, digits}) {
        GenerationSettings checked = plain;
        checked.check_character = true;
        const std::string bytes = generate(checked).bytes();
        // The predicted file size must already include one check byte per line.
        EXPECT_EQ(bytes.size(), code_file_bytes(checked));
        const auto lines = split_lines(bytes);
        const auto without = split_lines(generate(plain).bytes());
        ASSERT_EQ(lines.size(), without.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i], without[i] + check_character(without[i]));
            EXPECT_TRUE(has_valid_check_character(lines[i])) << lines[i];
            // A line of digits (the GBK prefix is not read) gets a digit.
            if (plain.zones[0].kind == ZoneKind::Digits) {
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(lines[i].back())));
            }
        }
    }
}

}  // namespace
}  // namespace marvanel
