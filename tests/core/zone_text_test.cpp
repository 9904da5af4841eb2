// SPDX-License-Identifier: MIT
#include "core/zone_text.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/support/fake_secure_fill.h"
#include "tests/support/scripted_tick.h"

namespace marvanel {
namespace {

using testing::scripted_tick;
using testing::set_tick;

// From state 1 the first four draws are fixed, so any change to the step of next_random shows up
// here.
TEST(RandomSource, NextRandomFromStateOne) {
    RandomSource random(scripted_tick);
    random.set_state(1);
    EXPECT_EQ(random.next_random(), 41u);
    EXPECT_EQ(random.next_random(), 18467u);
    EXPECT_EQ(random.next_random(), 6334u);
    EXPECT_EQ(random.next_random(), 26500u);
}

// Reseeding sets the state to tick plus accumulator modulo 2^32, so 0xFFFFFFF0 + 0x20 =
// 0x1_0000_0010 wraps to 0x10; the accumulator then grows by the new state and 100.
TEST(RandomSource, ReseedAddsTickAccumulatorAndWraps) {
    set_tick(0xFFFFFFF0u);
    RandomSource random(scripted_tick);
    random.set_accumulator(0x20);
    random.reseed_random();
    EXPECT_EQ(random.state(), 0x10u);  // wrapped modulo 2^32
    EXPECT_EQ(random.accumulator(), 0x20u + 0x10u + 100u);
}

TEST(RandomSource, ARunKeepsItsTickReadingForAsManyReseedsAsTheSourceSays) {
    // The clock steps by one at every read: the readings a run's reseeds see tell how often
    // it was read. The run's tick starts with a reading of its own, never a stale one.
    struct Case {
        // How many reseeds share one clock reading; the row for 0 expects the same readings as 1.
        std::uint32_t reseeds_per_read;
        std::vector<std::uint32_t> seen;
    };
    const Case cases[] = {
        {1, {7, 8, 9, 10, 11, 12, 13}},
        {3, {7, 7, 7, 8, 8, 8, 9}},
        {0, {7, 8, 9, 10, 11, 12, 13}},  // taken as one
    };
    for (const Case& c : cases) {
        // The clock starts at 5 and steps by 1 on each read, so the two reads below take 5 and 6
        // and the run's first reading is 7.
        set_tick(5, 1);
        const RandomSource random(scripted_tick, c.reseeds_per_read);
        (void)scripted_tick();
        (void)scripted_tick();  // the clock moved on before the run
        // With 3, each reading serves three reseeds before the tick is read again: 7, 7, 7, 8, 8,
        // 8, 9.
        RunTick tick = random.run_tick();
        std::vector<std::uint32_t> seen;
        for (std::size_t k = 0; k < c.seen.size(); ++k) seen.push_back(tick());
        EXPECT_EQ(seen, c.seen) << c.reseeds_per_read;
    }
}

TEST(BuildZoneText, DigitsExampleSeedsAndAccumulator) {
    set_tick(1000);
    RandomSource random(scripted_tick);
    // Pins both the call's text and the accumulator it leaves, since the accumulator feeds the
    // next seed.
    EXPECT_EQ(build_zone_text(random, 4, ZoneKind::Digits, letter_case::Mixed), "8067");
    EXPECT_EQ(random.accumulator(), 484u);

    // The draws come from the second seed, 1332.
    RandomSource replay(scripted_tick);
    replay.set_state(1332);
    std::string expected;
    // Each digit is one draw taken modulo 10 and added to '0'.
    for (int i = 0; i < 4; ++i) expected += static_cast<char>('0' + replay.next_random() % 10);
    EXPECT_EQ(expected, "8067");
}

// The tick stays at 1000, yet each call's seed differs because the accumulator grows between
// calls.
TEST(BuildZoneText, CallsInOneMillisecondStillDiffer) {
    set_tick(1000);
    RandomSource random(scripted_tick);
    const auto draw = [&] {
        return build_zone_text(random, 6, ZoneKind::DigitsAndLetters, letter_case::Upper);
    };
    EXPECT_EQ(draw(), "2GMHMR");
    EXPECT_EQ(draw(), "TMAS64");
    EXPECT_EQ(draw(), "39OOK3");
    EXPECT_EQ(random.accumulator(), 1460u);
}

TEST(BuildZoneText, SameOutputsUnderAnotherCharset) {
    const struct {
        LetterCaseMode mode;
        const char* expected;
    } cases[] = {{letter_case::Lower, "umklebod"}, {letter_case::Mixed, "KSFrOmTb"}};
    // Each letter case pins its own eight-letter text from the same tick.
    for (const auto& c : cases) {
        set_tick(1000);
        RandomSource random(scripted_tick);
        EXPECT_EQ(build_zone_text(random, 8, ZoneKind::Letters, c.mode), c.expected);
    }
}

TEST(BuildZoneText, EmptyResultsStillReseed) {
    const struct {
        const char* name;
        std::int32_t length;
        ZoneKind kind;
        LetterCaseMode mode;
        int reseeds;
    } cases[] = {
        {"length_zero", 0, ZoneKind::Digits, letter_case::Lower, 2},
        {"negative_length", -4, ZoneKind::Letters, letter_case::Lower, 2},
        {"kind_none", 8, ZoneKind::None, letter_case::Lower, 1},
        {"letters_without_mode", 8, ZoneKind::Letters, -1, 2},
        {"mixed_without_mode", 8, ZoneKind::DigitsAndLetters, 3, 2},
    };
    // Zero or negative length, kind None, and a letter kind with mode -1 or 3 all give empty text,
    // but only kind None skips the second reseed.
    for (const auto& c : cases) {
        // Tick 0 and seeds below 156 make each reseed add seed + 100 to the accumulator.
        set_tick(0);
        RandomSource random(scripted_tick);
        EXPECT_EQ(build_zone_text(random, c.length, c.kind, c.mode), "") << c.name;
        const std::uint32_t expected = c.reseeds == 1 ? 100u : 300u;  // 0+100, then 100+100+100
        EXPECT_EQ(random.accumulator(), expected) << c.name;
    }
}

TEST(BuildZoneText, DigitsIgnoreTheMode) {
    set_tick(1000);
    RandomSource random(scripted_tick);
    // Mode -1 gives the same digits that Mixed gave from the same tick.
    EXPECT_EQ(build_zone_text(random, 4, ZoneKind::Digits, -1), "8067");
}

// 400 texts of 40 characters are 16,000 draws, enough to reach every drawable symbol. The set seen
// must equal the drawable set exactly, so letters beyond x, or X in upper case, never appear.
TEST(BuildZoneText, DrawsOnlyWithinTheBound) {
    const struct {
        ZoneKind kind;
        LetterCaseMode mode;
        const char* drawable;
    } cases[] = {
        {ZoneKind::Digits, letter_case::Lower, "0123456789"},
        {ZoneKind::Letters, letter_case::Lower, "abcdefghijklmnopqrstuvwx"},
        {ZoneKind::Letters, letter_case::Upper, "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {ZoneKind::Letters, letter_case::Mixed, "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXx"},
        {ZoneKind::DigitsAndLetters, letter_case::Lower, "0123456789abcdefghijklmnopqrstuvwx"},
        {ZoneKind::DigitsAndLetters, letter_case::Upper, "0123456789ABCDEFGHIJKLMNOPQRSTUVWX"},
        {ZoneKind::DigitsAndLetters, letter_case::Mixed,
         "0123456789AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXx"},
    };
    for (const auto& c : cases) {
        set_tick(5, 7);
        RandomSource random(scripted_tick);
        std::set<char> seen;
        for (int i = 0; i < 400; ++i) {
            for (char ch : build_zone_text(random, 40, c.kind, c.mode)) seen.insert(ch);
        }
        // Both sides are sorted sets of bytes, so the comparison ignores the order in which the
        // drawable string lists them.
        EXPECT_EQ(std::string(seen.begin(), seen.end()), [&] {
            std::string s = c.drawable;
            std::set<char> sorted(s.begin(), s.end());
            return std::string(sorted.begin(), sorted.end());
        }()) << c.drawable;
    }
}

// The readable kind draws Crockford's 32 symbols, capitals only, whatever the letter case.
TEST(ReadableKind, DrawsTheSameSymbolsInEveryModeAndSource) {
    // The 32 symbols are the digits and the capitals without I, L, O and U.
    const std::string symbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    EXPECT_EQ(crockford_symbols, symbols);
    for (LetterCaseMode mode : {letter_case::Lower, letter_case::Upper, letter_case::Mixed, -1}) {
        const Charset charset = charset_for(ZoneKind::Readable, mode);
        // Every mode, -1 included, puts the same 32 symbols first in the charset, up to
        // draw_bound.
        EXPECT_EQ(charset.characters.substr(0, charset.draw_bound), symbols) << mode;

        set_tick(5, 7);
        RandomSource exact(scripted_tick);
        SecureRandom secure(testing::fake_secure_fill);
        std::set<char> from_exact;
        std::set<char> from_secure;
        for (int i = 0; i < 200; ++i) {
            for (char ch : build_zone_text(exact, 40, ZoneKind::Readable, mode)) {
                from_exact.insert(ch);
            }
            Text secure_text;
            // The secure path appends exactly the 40 characters asked for, and both paths must
            // reach all 32 symbols and nothing else.
            append_secure_zone_text(secure_text, secure, 40, ZoneKind::Readable, mode);
            ASSERT_EQ(secure_text.size(), 40u);
            from_secure.insert(secure_text.begin(), secure_text.end());
        }
        EXPECT_EQ(std::string(from_exact.begin(), from_exact.end()), symbols) << mode;
        EXPECT_EQ(std::string(from_secure.begin(), from_secure.end()), symbols) << mode;
    }
}

}  // namespace
}  // namespace marvanel
