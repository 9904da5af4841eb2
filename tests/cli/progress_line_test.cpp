// SPDX-License-Identifier: MIT
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace marvanel::cli {
namespace {

TEST(ProgressLine, NumbersAreGroupedAndNoRateShowsUntilItIsKnown) {
    const struct {
        std::int64_t number;
        const char* grouped;
    } numbers[] = {{0, "0"},           {999, "999"},           {1000, "1,000"},
                   {6608099, "6,608,099"}, {2147483647, "2,147,483,647"}, {-1234, "-1,234"}};
    // Each case prints its number on failure; grouping puts a comma every three digits from the
    // right and keeps the minus sign in front, so -1234 becomes -1,234.
    for (const auto& n : numbers) EXPECT_EQ(grouped(n.number), n.grouped) << n.number;

    const struct {
        const char* name;
        std::optional<double> per_second;
        std::optional<double> seconds_left;
        const char* line;
    } lines[] = {
        {"codes done before the rate is known", std::nullopt, std::nullopt,
         "2,700,000 / 10,000,000 made, working out the time left"},
        {"the rate known", 2700000.4, 3.0,
         "2,700,000 / 10,000,000 made, 2,700,000 a second, about 3 s left"},
        {"minutes left", 20000.0, 365.0,
         "2,700,000 / 10,000,000 made, 20,000 a second, about 6 min 5 s left"},
        {"hours left", 500.0, 14600.0,
         "2,700,000 / 10,000,000 made, 500 a second, about 4 h 3 min left"},
    };
    // Every case has 2,700,000 of 10,000,000 made. With no rate the line says the time left is
    // still being worked out. The rate shows whole (2700000.4 as 2,700,000), 365 s shows as 6 min
    // 5 s, and 14600 s (4 h 3 min 20 s) shows as 4 h 3 min, its seconds dropped.
    for (const auto& l : lines) {
        EXPECT_EQ(progress_line(2700000, 10000000, l.per_second, l.seconds_left), l.line)
            << l.name;
    }
}

}  // namespace
}  // namespace marvanel::cli
