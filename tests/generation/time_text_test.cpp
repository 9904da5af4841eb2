// SPDX-License-Identifier: MIT
#include "generation/time_text.h"

#include <gtest/gtest.h>

#include "tests/support/gbk.h"

namespace marvanel {
namespace {

using platform::ClockReading;
using testing::gbk;

// Zero fields are dropped only while they trail: seconds 0 drops 秒, minutes 0 as well drops 分, and
// hour 0 too leaves only the date; a zero followed by a nonzero field stays, as in 14时0分5秒.
TEST(FormatTimeText, DropsZeroFieldsFromTheEndOnly) {
    const struct {
        ClockReading reading;
        const char* expected;
    } cases[] = {
        {{2012, 2, 26, 14, 13, 12}, "2012年2月26日14时13分12秒"},
        {{2012, 2, 26, 14, 13, 0}, "2012年2月26日14时13分"},
        {{2012, 2, 26, 14, 0, 0}, "2012年2月26日14时"},
        {{2012, 2, 26, 14, 0, 5}, "2012年2月26日14时0分5秒"},
        {{2012, 2, 26, 0, 5, 0}, "2012年2月26日0时5分"},
        {{2012, 2, 26, 0, 0, 7}, "2012年2月26日0时0分7秒"},
        {{2012, 2, 26, 0, 0, 0}, "2012年2月26日"},
        {{2012, 12, 1, 9, 5, 3}, "2012年12月1日9时5分3秒"},
    };
    // Each expected literal is passed through gbk() before it is compared with the formatted text.
    for (const auto& c : cases)
        EXPECT_EQ(format_time_text(c.reading), gbk(c.expected)) << c.expected;
}

// Differences are counted in calendar seconds across minute, midnight and year boundaries; 28
// February to 1 March 2012 spans the leap day, giving 2 × 86400, and an end earlier than the start
// gives a negative count.
TEST(ElapsedSeconds, CountsChangesOfTheSecondExactly) {
    const struct {
        const char* name;
        ClockReading started, ended;
        std::int64_t expected;
    } cases[] = {
        {"same_second", {2012, 2, 26, 14, 13, 12}, {2012, 2, 26, 14, 13, 12}, 0},
        {"next_second", {2012, 2, 26, 14, 13, 59}, {2012, 2, 26, 14, 14, 0}, 1},
        {"over_midnight_and_year", {2012, 12, 31, 23, 59, 58}, {2013, 1, 1, 0, 0, 3}, 5},
        {"over_leap_day", {2012, 2, 28, 12, 0, 0}, {2012, 3, 1, 12, 0, 0}, 2 * 86400},
        {"clock_stepped_back", {2012, 2, 26, 14, 13, 12}, {2012, 2, 26, 14, 13, 7}, -5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elapsed_seconds(c.started, c.ended), c.expected) << c.name;
}

}  // namespace
}  // namespace marvanel

namespace marvanel {
namespace {

// Seconds are rounded before a unit is chosen: 59.6 becomes 60 and shows as 1 分 0 秒, 42338 s is 11
// h 45 min 38 s and shows only hours and minutes, and a negative value shows as 0 秒.
TEST(TimeLeftText, LongTimesInMinutesAndHours) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0.2, "约 0 秒"},        {42.4, "约 42 秒"},         {59.6, "约 1 分 0 秒"},
        {425, "约 7 分 5 秒"}, {3599.4, "约 59 分 59 秒"}, {42338, "约 11 小时 45 分"},
        {-3, "约 0 秒"},
    };
    for (const auto& c : cases) EXPECT_EQ(time_left_text(c.seconds), c.expected) << c.seconds;
}

}  // namespace
}  // namespace marvanel
