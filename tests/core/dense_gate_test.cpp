// SPDX-License-Identifier: MIT
#include "core/dense_gate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/check_character.h"
#include "core/code_reading.h"
#include "core/code_lines.h"
#include "core/code_space.h"
#include "core/free_ranks.h"
#include "core/line_rank.h"
#include "core/repeat_check.h"
#include "tests/support/code_lines.h"
#include "tests/support/fake_secure_fill.h"
#include "tests/support/scripted_tick.h"

namespace marvanel {
namespace {

using testing::scripted_tick;
using testing::set_tick;
using testing::split_lines;

// Takes a pseudo-random two thirds of the ranks of each size and checks FreeRanks against a plain
// ascending list of the ranks left free; the sizes sit on either side of 64 and 512, so word and
// block edges are crossed.
TEST(FreeRanks, FindsTheNthFreeRankAsAListWould) {
    for (const std::uint64_t count : {1u, 63u, 64u, 65u, 511u, 512u, 513u, 5000u}) {
        FreeRanks ranks(count);
        std::vector<std::uint64_t> free;
        // Seeding with the count gives each size its own pattern; the 64-bit multiply and add wrap
        // modulo 2^64, as unsigned arithmetic does.
        std::uint64_t state = count;
        for (std::uint64_t r = 0; r < count; ++r) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            // About two in three taken, in a pattern with no period of a word or block.
            if ((state >> 33) % 3 != 0) {
                // take answers true for a rank not yet taken and false when the same rank is taken
                // again.
                EXPECT_TRUE(ranks.take(r));
                EXPECT_FALSE(ranks.take(r));
            } else {
                free.push_back(r);
            }
        }
        // free is filled in ascending r, so free_count and nth_free must match its size and its
        // order.
        ASSERT_EQ(ranks.free_count(), free.size()) << count;
        for (std::uint64_t n = 0; n < free.size(); ++n) {
            ASSERT_EQ(ranks.nth_free(n), free[n]) << count << " " << n;
        }
    }
}

// One zone of digits without a sequence: a code space of 10^digits lines.
GenerationSettings digit_zone(std::int32_t digits, std::int32_t quantity) {
    // Zone 1 is on with the prefix "P" and the connector "-", so each line begins "-P" and then
    // the digits.
    GenerationSettings s;
    s.quantity = quantity;
    s.connector_enabled = true;
    s.connector = "-";
    s.zones[1] = {true, false, "P", digits, ZoneKind::Digits};
    return s;
}

// Small code spaces of every kind of zone, with prefixes, connectors and check characters.
struct DenseLayout {
    const char* name;
    GenerationSettings settings;
};

std::vector<DenseLayout> dense_layouts() {
    std::vector<DenseLayout> layouts;
    // One digit is a space of 10 lines and three digits a space of 1000.
    layouts.push_back({"one digit", digit_zone(1, 0)});
    layouts.push_back({"three digits", digit_zone(3, 0)});
    GenerationSettings mixed = digit_zone(2, 0);
    mixed.letter_case_mode = letter_case::Mixed;
    mixed.zones[3] = {true, true, "", 1, ZoneKind::Letters};  // 100 * 48
    layouts.push_back({"digits and mixed-case letters", mixed});
    GenerationSettings readable;
    readable.zones[0] = {true, false, "R", 2, ZoneKind::Readable};  // 32^2
    readable.check_character = true;
    layouts.push_back({"readable with a check character", readable});
    GenerationSettings upper = digit_zone(1, 0);
    upper.letter_case_mode = letter_case::Upper;
    upper.zones[4] = {true, false, "Q", 2, ZoneKind::DigitsAndLetters};  // 10 * 34^2
    upper.check_character = true;
    layouts.push_back({"digits, letters and a check character", upper});
    return layouts;
}

std::vector<std::string> checked_lines(const GenerationSettings& settings, RandomMode mode) {
    set_tick(4242, 0);  // a tick that stands still: the exact chain soon cycles
    RandomSource exact(scripted_tick);
    SecureRandom secure(testing::fake_secure_fill);
    // The quantity here is at most the whole small space, and the test expects make_repeat_check
    // to choose the dense gate for it.
    const auto gate = make_repeat_check(settings, static_cast<std::uint64_t>(settings.quantity),
                                        testing::fake_secure_fill);
    EXPECT_NE(dynamic_cast<DenseGate*>(gate.get()), nullptr);
    std::string bytes;
    // The sink appends each block and returns true, so generation goes on to the end.
    generate_codes(settings, LineSources{mode, &exact, &secure}, gate.get(),
                   [&](std::string_view block, std::int32_t) {
                       bytes += block;
                       return true;
                   });
    return split_lines(bytes);
}

// For each layout, asks for the whole space, one line less and just over half, in both modes; one
// digit gives 10, 9 and 6 lines. None may repeat, each must have the fixed length, and each needs
// a valid check character where one is on.
TEST(DenseGate, SmallCodeSpacesGiveEveryCodeAtMostOnceUpToTheWholeSpace) {
    for (const DenseLayout& layout : dense_layouts()) {
        const auto space = static_cast<std::int32_t>(random_line_count(layout.settings));
        for (const std::int32_t quantity : {space, space - 1, space / 2 + 1}) {
            for (const RandomMode mode : {RandomMode::Exact, RandomMode::Secure}) {
                GenerationSettings settings = layout.settings;
                settings.quantity = quantity;
                const auto lines = checked_lines(settings, mode);
                const std::string what = std::string(layout.name) + " " +
                                         std::to_string(quantity) +
                                         (mode == RandomMode::Exact ? " exact" : " secure");
                ASSERT_EQ(lines.size(), static_cast<std::size_t>(quantity)) << what;
                // A set of the lines as large as the list means no line came twice.
                EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size())
                    << what;
                const auto length = fixed_line_bytes(settings);
                for (const std::string& line : lines) {
                    ASSERT_EQ(line.size(), length) << what << ": " << line;
                    if (settings.check_character) {
                        ASSERT_TRUE(has_valid_check_character(line, check_system(settings))) << what << ": " << line;
                    }
                }
            }
        }
    }
}

TEST(DenseGate, ExactRunsAreTheExactLinesUntilTheFirstRepeat) {
    // 1000 lines from a space of 1000 under the standing tick, so the unchecked run repeats.
    GenerationSettings settings = digit_zone(3, 1000);
    set_tick(4242, 0);
    RandomSource exact(scripted_tick);
    std::string plain;
    generate_codes(settings, exact, [&](std::string_view block, std::int32_t) {
        plain += block;
        return true;
    });
    const auto unchecked = split_lines(plain);
    const auto checked = checked_lines(settings, RandomMode::Exact);
    std::set<std::string> seen;
    std::size_t first_repeat = 0;
    while (seen.insert(unchecked[first_repeat]).second) ++first_repeat;
    ASSERT_GT(first_repeat, 0u);
    // Up to that point the gate changes nothing; at the repeat itself it must give another line.
    EXPECT_EQ(std::vector(checked.begin(), checked.begin() + static_cast<long>(first_repeat)),
              std::vector(unchecked.begin(), unchecked.begin() + static_cast<long>(first_repeat)));
    EXPECT_NE(checked[first_repeat], unchecked[first_repeat]);
}

TEST(RepeatCheck, PicksTheGateThatTakesLessMemory) {
    // 10^7 bits are 1,250,000 bytes; 10^7 / 512 rounds up to 19,532 counts, and one more makes
    // 19,533, which at 4 bytes each is 78,132, for 1,328,132 in all.
    constexpr std::uint64_t bitmap_and_tree = 1'250'000 + 4 * (19'532 + 1);
    const struct {
        const char* name;
        GenerationSettings settings;
        std::uint64_t quantity;
        bool dense;
        std::uint64_t bytes;
    } cases[] = {
        // 10^7 bits, and a count of free codes for each 512 of them and one more.
        {"the whole of 10^7 codes", digit_zone(7, 0), 10'000'000, true, bitmap_and_tree},
        {"a tenth of them", digit_zone(7, 0), 1'000'000, true, bitmap_and_tree},
        {"a thousandth", digit_zone(7, 0), 10'000, false, (16'000 + 8) * 8},
        {"a space beyond 64 bits", digit_zone(30, 0), 10'000'000, false, 16'000'008 * 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checks_repeats_densely(c.settings, c.quantity), c.dense) << c.name;
        // Both sparse figures are 8 bytes for each of 1.6 times the quantity plus 8 slots; 10,000
        // lines give 128,064 bytes.
        EXPECT_EQ(repeat_check_bytes(c.settings, c.quantity), c.bytes) << c.name;
        // Whichever gate is chosen stays within 16 bytes per line asked for; a tenth of the space
        // needs 1,328,132 bytes against a limit of 16,000,000.
        EXPECT_LE(repeat_check_bytes(c.settings, c.quantity), 16 * c.quantity) << c.name;
    }
}

TEST(LineRank, WritesTheLineOfEachRankAndReadsItBack) {
    // Layout 4 has one digit and two digits-or-letters in upper case, a space of 10 × 34^2 =
    // 11,560 ranks.
    GenerationSettings settings = dense_layouts()[4].settings;
    const LineRank rank(settings);
    SecureRandom secure(testing::fake_secure_fill);
    // The sample line only supplies a buffer of the right shape; write overwrites its drawn
    // characters in place.
    std::string line = build_sample_line(settings, secure);
    ASSERT_EQ(line.substr(0, 2) + line.substr(3, 2), "-P-Q") << line;
    const std::uint64_t count = random_line_count(settings);
    std::set<std::string> lines;
    for (std::uint64_t r = 0; r < count; ++r) {
        rank.write(r, line.data());
        // Reading the rank back from the written line must give the same r, and the prefixes and
        // connectors must be left untouched.
        ASSERT_EQ(rank(line), r) << line;
        ASSERT_EQ(line.substr(0, 2) + line.substr(3, 2), "-P-Q") << line;
        lines.insert(line);
    }
    // Every rank gave a different line, so the mapping is one-to-one over the whole space.
    EXPECT_EQ(lines.size(), count);
}

}  // namespace
}  // namespace marvanel
