// SPDX-License-Identifier: MIT
#include "generation/time_text.h"

#include <string_view>

#include "core/number_conversion.h"

namespace marvanel {
namespace {

// GBK units: 年 月 日 时 分 秒.
constexpr std::string_view year_unit = "\xC4\xEA";
constexpr std::string_view month_unit = "\xD4\xC2";
constexpr std::string_view day_unit = "\xC8\xD5";
constexpr std::string_view hour_unit = "\xCA\xB1";
constexpr std::string_view minute_unit = "\xB7\xD6";
constexpr std::string_view second_unit = "\xC3\xEB";

// Writes the number, then its GBK unit, with no space between them.
void append_field(Text& out, int value, std::string_view unit) {
    append_number(out, value);
    out += unit;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so February's leap day falls at the end of a year and the
    // month formula below needs no leap case.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // Traced for 1970-01-01: year becomes 1969, era 4, year_of_era 369, day_of_year 306 and
    // day_of_era 135080, and 4 × 146097 + 135080 − 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// Only the reading's wall-clock fields are counted; no zone offset enters, so two readings differ
// by plain subtraction.
std::int64_t seconds_since_epoch(const platform::ClockReading& r) {
    return days_from_civil(r.year, static_cast<unsigned>(r.month), static_cast<unsigned>(r.day)) *
               86400 +
           r.hour * 3600 + r.minute * 60 + r.second;
}

}  // namespace

Text format_time_text(const platform::ClockReading& reading) {
    Text out;
    append_field(out, reading.year, year_unit);
    append_field(out, reading.month, month_unit);
    append_field(out, reading.day, day_unit);
    // Zero fields are dropped from the end only.
    const int fields_shown = reading.second != 0   ? 3
                             : reading.minute != 0 ? 2
                             : reading.hour != 0   ? 1
                                                   : 0;
    if (fields_shown >= 1) append_field(out, reading.hour, hour_unit);
    if (fields_shown >= 2) append_field(out, reading.minute, minute_unit);
    if (fields_shown >= 3) append_field(out, reading.second, second_unit);
    return out;
}

std::int64_t elapsed_seconds(const platform::ClockReading& started,
                             const platform::ClockReading& ended) {
    return seconds_since_epoch(ended) - seconds_since_epoch(started);
}

std::string time_left_text(double seconds) {
    // Rounds to the nearest second and treats a negative estimate as 0. For example, 425.4 becomes
    // 425, which is 7 minutes and 5 seconds, shown as "约 7 分 5 秒".
    const auto whole = static_cast<std::int64_t>(seconds < 0 ? 0 : seconds + 0.5);
    const std::int64_t minutes = whole / 60;
    if (minutes == 0) return "约 " + std::to_string(whole) + " 秒";
    if (minutes < 60) {
        return "约 " + std::to_string(minutes) + " 分 " + std::to_string(whole % 60) + " 秒";
    }
    // From an hour up the seconds are dropped: 12000 seconds is 200 minutes, shown as 3 hours and
    // 20 minutes.
    return "约 " + std::to_string(minutes / 60) + " 小时 " + std::to_string(minutes % 60) + " 分";
}

}  // namespace marvanel
