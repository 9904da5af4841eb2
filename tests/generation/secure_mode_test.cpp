// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "core/control_names.h"
#include "core/zone_text.h"
#include "platform/secure_bytes.h"
#include "tests/support/run_here.h"
#include "tests/support/fake_window.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

// A million characters are drawn from the secure source for each zone kind and case mode; each
// byte is counted, and a chi-square sum over the charset's first draw_bound characters is compared
// with the case's threshold.
TEST(SecureMode, EveryCharacterOfEachCharsetIsEquallyLikely) {
    // Critical values of chi-square for bound - 1 degrees of freedom that a uniform source
    // exceeds with a probability below 1e-9.
    const struct {
        ZoneKind kind;
        LetterCaseMode mode;
        double critical;
    } cases[] = {
        {ZoneKind::Digits, letter_case::Mixed, 60.66},
        {ZoneKind::Letters, letter_case::Lower, 89.12},
        {ZoneKind::Letters, letter_case::Upper, 89.12},
        {ZoneKind::Letters, letter_case::Mixed, 130.08},
        {ZoneKind::DigitsAndLetters, letter_case::Lower, 106.9},
        {ZoneKind::DigitsAndLetters, letter_case::Upper, 106.9},
        {ZoneKind::DigitsAndLetters, letter_case::Mixed, 145.85},
        {ZoneKind::Readable, letter_case::Mixed, 103.44},
    };
    SecureRandom secure(platform::fill_secure_bytes);
    constexpr int draws = 1'000'000;
    for (const auto& c : cases) {
        const Charset charset = charset_for(c.kind, c.mode);
        std::array<std::int64_t, 256> counts{};
        Text text;
        // Draws come in 1000 calls of 1000 characters each; the text is cleared before each call,
        // so each character is counted once.
        for (int i = 0; i < draws / 1000; ++i) {
            text.clear();
            append_secure_zone_text(text, secure, 1000, c.kind, c.mode);
            for (char ch : text) ++counts[static_cast<unsigned char>(ch)];
        }
        // This is the count each character should get from a uniform source; for example, a
        // draw_bound of 10 gives 100000 each.
        const double expected = static_cast<double>(draws) / charset.draw_bound;
        double chi_square = 0;
        std::int64_t drawable = 0;
        for (std::uint32_t i = 0; i < charset.draw_bound; ++i) {
            const auto n = counts[static_cast<unsigned char>(charset.characters[i])];
            drawable += n;
            chi_square += std::pow(static_cast<double>(n) - expected, 2) / expected;
        }
        // The counts of the drawable characters add up to the number of draws only if no other
        // byte was produced.
        EXPECT_EQ(drawable, draws) << "a character outside the drawable set";
        EXPECT_LT(chi_square, c.critical) << charset.characters;
    }
}

// Counts calls to counting_tick, which always returns 1000, so the test can tell whether a secure
// run read the tick at all.
std::uint32_t tick_reads = 0;
std::uint32_t counting_tick() {
    ++tick_reads;
    return 1000;
}

class SecureRunTest : public ::testing::Test {
  protected:
    // Every run in this fixture uses the default layout with sequence numbering off, secure random
    // on, and 200 codes.
    SecureRunTest() {
        testing::set_default_layout(controls);
        controls.checks[std::string(control::sequence_on)] = false;
        controls.checks[std::string(control::secure_random)] = true;
        controls.texts[std::string(control::quantity)] = "200";
    }

    // One run under the standing tick; returns the code file.
    std::string run(int second) {
        RunServices services;
        // The clock is fixed at the given second, so each run writes its own file and a second run
        // cannot overwrite the first.
        services.now = [second] { return platform::ClockReading{2012, 2, 26, 14, 13, second}; };
        testing::RunSetup env{controls, dir.path(), random, services};
        testing::run_here(env);
        return testing::read_file(dir.path() + "/data/key2012年2月26日14时13分" +
                                  std::to_string(second) + "秒.txt");
    }

    testing::TempDir dir;
    testing::FakeControls controls = testing::fake_window();
    RandomSource random{counting_tick};
};

TEST_F(SecureRunTest, RunsDifferAndNeverReadTheTickNorTouchTheExactSource) {
    // Known accumulator and state values let the test check that a secure run leaves the exact
    // source untouched.
    random.set_accumulator(777);
    random.set_state(555);
    tick_reads = 0;
    const std::string first = run(1);
    const std::string second = run(2);
    // At 27 bytes a line, 200 codes give 5400 bytes.
    EXPECT_EQ(first.size(), 200u * 27);  // 21 digits, 4 connectors, CR LF
    EXPECT_EQ(second.size(), first.size());
    // The tick and exact state stay the same across both runs, so any difference between the files
    // must come from the secure source.
    EXPECT_NE(first, second);
    EXPECT_EQ(tick_reads, 0u);
    EXPECT_EQ(random.accumulator(), 777u);
    EXPECT_EQ(random.state(), 555u);
}

}  // namespace
}  // namespace marvanel
