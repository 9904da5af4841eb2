// SPDX-License-Identifier: MIT
#include "core/repeat_gate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/code_lines.h"
#include "core/code_space.h"
#include "tests/support/code_lines.h"
#include "tests/support/fake_secure_fill.h"
#include "tests/support/scripted_tick.h"

namespace marvanel {
namespace {

using testing::scripted_tick;
using testing::set_tick;
using testing::split_lines;

// One zone of digits without a sequence: a code space of 10^digits lines.
GenerationSettings digit_zone(std::int32_t digits, std::int32_t quantity) {
    // Zone 1 holds digits after the prefix "P", joined with "-".
    GenerationSettings s;
    s.quantity = quantity;
    s.connector_enabled = true;
    s.connector = "-";
    s.zones[1] = {true, false, "P", digits, ZoneKind::Digits};
    return s;
}

// The lines of one exact run under a tick that stands still, with or without the gate.
std::vector<std::string> run_lines(const GenerationSettings& settings, bool checked) {
    set_tick(4242, 0);
    RandomSource exact(scripted_tick);
    SecureRandom secure(testing::fake_secure_fill);
    // The gate is built for both runs but only handed to generate_codes when checked is true.
    RepeatGate gate(settings, static_cast<std::uint64_t>(settings.quantity));
    std::string bytes;
    generate_codes(settings, LineSources{RandomMode::Exact, &exact, &secure},
                   checked ? &gate : nullptr, [&](std::string_view block, std::int32_t) {
                       bytes += block;
                       return true;
                   });
    return split_lines(bytes);
}

// Draws 600 lines from a space of 1000 under the standing tick: the plain run repeats early, and
// the gate must replace only those repeats.
TEST(RepeatGate, RepeatsAreReplacedAndEverythingElseIsTheExactLine) {
    const GenerationSettings settings = digit_zone(3, 600);
    const auto plain = run_lines(settings, false);
    const auto checked = run_lines(settings, true);
    ASSERT_EQ(checked.size(), 600u);

    std::set<std::string> plain_seen;
    std::set<std::string> checked_seen;
    // plain.size() stands for no repeat found yet.
    std::size_t first_repeat = plain.size();
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const bool plain_repeat = plain_seen.count(plain[i]) > 0;
        if (plain_repeat && first_repeat == plain.size()) first_repeat = i;
        // A line differs from the exact one only where the exact one was already in the file.
        if (checked[i] != plain[i]) {
            // A replacement may itself be a code the plain run gives later, so that later line
            // also differs; it is allowed because the checked output already holds it.
            EXPECT_TRUE(plain_repeat || checked_seen.count(plain[i])) << i;
        }
        // No checked line may appear twice, and replacements keep the line length.
        EXPECT_TRUE(checked_seen.insert(checked[i]).second) << "repeated: " << checked[i];
        EXPECT_EQ(checked[i].size(), plain[i].size());
        plain_seen.insert(plain[i]);
    }
    ASSERT_LT(first_repeat, 100u) << "the standing tick should make the exact chain repeat";
    // Before the first repeat the gate leaves the exact lines alone.
    EXPECT_EQ(std::vector(checked.begin(), checked.begin() + static_cast<long>(first_repeat)),
              std::vector(plain.begin(), plain.begin() + static_cast<long>(first_repeat)));
}

TEST(RepeatGate, AQuantityAsLargeAsTheCodeSpaceGetsEveryLine) {
    GenerationSettings readable = digit_zone(2, 0);
    // Keeps the same length 2 and prefix as the digit zone but draws readable symbols, which gives
    // 32^2 = 1024 codes.
    readable.zones[1].kind = ZoneKind::Readable;
    GenerationSettings readable_checked = readable;
    readable_checked.check_character = true;
    const struct {
        const char* name;
        GenerationSettings settings;
    } cases[] = {
        {"1 digit", digit_zone(1, 0)},
        {"2 digits", digit_zone(2, 0)},
        {"3 digits", digit_zone(3, 0)},
        {"2 readable characters", readable},
        {"2 readable characters and a check character", readable_checked},
    };
    for (const auto& c : cases) {
        GenerationSettings settings = c.settings;
        // Asking for the whole space means the last lines can only come from codes not yet given,
        // as with all 10 codes for one digit.
        settings.quantity = static_cast<std::int32_t>(random_line_count(settings));
        const auto lines = run_lines(settings, true);
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(),
                  static_cast<std::size_t>(settings.quantity))
            << c.name;
    }
}

TEST(RepeatGate, SecureModeNeverRepeatsEither) {
    GenerationSettings settings = digit_zone(2, 100);
    settings.letter_case_mode = letter_case::Upper;
    settings.zones[2] = {true, true, "", 1, ZoneKind::Letters};  // 100 * 24 lines in all
    settings.quantity = 2400;
    SecureRandom secure(testing::fake_secure_fill);
    RepeatGate gate(settings, 2400);
    std::string bytes;
    // Secure mode needs no exact source, so it is null; asking for all 2400 codes forces redraws.
    generate_codes(settings, LineSources{RandomMode::Secure, nullptr, &secure}, &gate,
                   [&](std::string_view block, std::int32_t) {
                       bytes += block;
                       return true;
                   });
    const auto lines = split_lines(bytes);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 2400u);
    // The test requires at least one replacement over the run.
    EXPECT_GT(gate.replaced(), 0u);
}

TEST(RepeatGate, AStopEndsTheRedrawsWithinAPass) {
    // Every redraw gives back a line already let through, as the last redraws of a nearly
    // full code space do for a long time: only the stop can end the block.
    const GenerationSettings settings = digit_zone(4, 10'000);
    RepeatGate gate(settings, 10'000);
    std::stop_source stop;
    int redraws = 0;
    // Each redraw appends the same already-seen code, so no redraw is ever accepted; the
    // thousandth one requests the stop.
    const LineRedraw redraw = [&](Text& out) {
        out += "P0000";
        if (++redraws == 1000) stop.request_stop();
    };
    Text block;
    // Holds 100 copies of one line: the first is new and the other 99 are repeats to settle.
    for (int line = 0; line < 100; ++line) block += "P0000\r\n";
    // settle answers false when a stop ends it before every line is settled.
    EXPECT_FALSE(gate.settle(block, 100, redraw, stop.get_token()));
    EXPECT_LE(redraws, 1000 + 99);  // at most the rest of one pass
}

}  // namespace
}  // namespace marvanel
