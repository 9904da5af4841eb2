// SPDX-License-Identifier: MIT
#include "platform/time_zone.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace marvanel::platform {

namespace {

// Named zones are read only from this folder; named() appends the checked name to it.
constexpr std::string_view zone_folder = "/usr/share/zoneinfo/";

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // Counting years from March puts the leap day last, so m <= 2 moves January and February into
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = y - era * 400;
    // Day of the year counted from March 1: March 1 gives 0 and April 1 gives 31.
    const auto doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const auto doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, so days_from_civil(1970, 1, 1)
    // is 0.
    return era * 146097 + doe - 719468;
}

ClockReading civil_from_seconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so a negative time is moved down a day: -1 becomes day -1 at
    // 86399 seconds, 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = z - era * 146097;
    const auto yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const auto doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const auto mp = (5 * doy + 2) / 153;
    const auto d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const auto y = yoe + era * 400 + (m <= 2);
    return {.year = static_cast<int>(y), .month = m, .day = d,
            .hour = static_cast<int>(rest / 3600), .minute = static_cast<int>(rest / 60 % 60),
            .second = static_cast<int>(rest % 60)};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970 of the rule's day in the year.
std::int64_t rule_day(std::int64_t year, const TimeZone::Rule& rule) {
    const std::int64_t jan1 = days_from_civil(year, 1, 1);
    // J days run 1 to 365 and never name February 29, so from J60 on a leap year adds a day: J60
    // is March 1 in either kind of year.
    if (rule.kind == 'J') return jan1 + rule.day - 1 + (is_leap(year) && rule.day >= 60 ? 1 : 0);
    if (rule.kind == 'N') return jan1 + rule.day;
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const std::int64_t first = days_from_civil(year, rule.month, 1);
    // Weekdays run from 0 for Sunday; adding 11 keeps the sum positive for days before 1970, whose
    // remainder is negative: day -1 gives (-1 + 11) % 7 = 3, Wednesday.
    const int first_weekday = static_cast<int>(((first % 7) + 11) % 7);  // 1970-01-01: Thursday
    // The first wanted weekday on or after the 1st, then week - 1 weeks later: M3.2.0 in 2024,
    // March 1 being a Friday (5), gives 1 + 2 + 7 = March 10.
    int day = 1 + (rule.day - first_weekday + 7) % 7 + 7 * (rule.week - 1);
    const int length = month_days[rule.month - 1] + (rule.month == 2 && is_leap(year) ? 1 : 0);
    while (day > length) day -= 7;
    return first + day - 1;
}

// A reader of the POSIX TZ text that closes a version 2+ zone file.
struct PosixReader {
    std::string_view text;

    // Takes a quoted <...> name of any content, or a run of at least three letters.
    bool name() {
        if (text.starts_with('<')) {
            const std::size_t close = text.find('>');
            if (close == std::string_view::npos) return false;
            text.remove_prefix(close + 1);
            return true;
        }
        std::size_t n = 0;
        while (n < text.size() && std::isalpha(static_cast<unsigned char>(text[n])) != 0) ++n;
        text.remove_prefix(n);
        return n >= 3;
    }
    bool number(int& value) {
        std::size_t n = 0;
        value = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
        text.remove_prefix(n);
        return n > 0;
    }
    // [+-]hh[:mm[:ss]] in seconds.
    bool clock(std::int32_t& seconds) {
        int sign = 1;
        if (text.starts_with('+') || text.starts_with('-')) {
            sign = text.front() == '-' ? -1 : 1;
            text.remove_prefix(1);
        }
        int h = 0, m = 0, s = 0;
        if (!number(h)) return false;
        if (text.starts_with(':')) {
            text.remove_prefix(1);
            if (!number(m)) return false;
            if (text.starts_with(':')) {
                text.remove_prefix(1);
                if (!number(s)) return false;
            }
        }
        seconds = sign * (h * 3600 + m * 60 + s);
        return true;
    }
    bool rule(TimeZone::Rule& rule) {
        // Each rule begins with a comma; M rules are month.week.weekday, the others a day number
        // with or without J.
        if (!text.starts_with(',')) return false;
        text.remove_prefix(1);
        if (text.starts_with('M')) {
            text.remove_prefix(1);
            rule.kind = 'M';
            if (!number(rule.month) || !text.starts_with('.')) return false;
            text.remove_prefix(1);
            if (!number(rule.week) || !text.starts_with('.')) return false;
            text.remove_prefix(1);
            if (!number(rule.day)) return false;
            // Week 5 stands for the month's last such weekday, and weekday 0 is Sunday.
            if (rule.month < 1 || rule.month > 12 || rule.week < 1 || rule.week > 5 || rule.day > 6) {
                return false;
            }
        } else {
            rule.kind = text.starts_with('J') ? 'J' : 'N';
            if (rule.kind == 'J') text.remove_prefix(1);
            if (!number(rule.day)) return false;
        }
        // Without a "/time" part a change happens at 02:00 local time, 7200 seconds.
        rule.time = 7200;
        if (text.starts_with('/')) {
            text.remove_prefix(1);
            return clock(rule.time);
        }
        return true;
    }
};

std::uint32_t be32(const std::string& data, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(data[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(data[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(data[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(data[at + 3])};
}

std::int64_t be64(const std::string& data, std::size_t at) {
    return static_cast<std::int64_t>((std::uint64_t{be32(data, at)} << 32) | be32(data, at + 4));
}

// A name as IANA writes them: letters, digits, "/", "_", "-", "+"; no empty or dot part.
bool is_zone_name(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
    std::size_t part = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            // A part that is empty or begins with a dot is refused, so "." and ".." parts and a
            // doubled "/" cannot occur and the path stays under the zone folder.
            if (part == 0 || name[i - part] == '.') return false;
            part = 0;
            continue;
        }
        const char c = name[i];
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_' && c != '-' && c != '+' &&
            c != '.') {
            return false;
        }
        ++part;
    }
    return true;
}

}  // namespace

std::optional<TimeZone> read_zone_file(const std::string& name, const std::string& data,
                                       std::string& error) {
    // Set first so each nullopt return carries it.
    error = "not a zone file";
    constexpr std::size_t header = 44;
    // A header is 44 bytes: the magic, a version byte at 4, padding, then six big-endian counts
    // from byte 20.
    if (data.size() < header || data.compare(0, 4, "TZif") != 0) return std::nullopt;
    const auto counts = [&](std::size_t at) {
        return std::array<std::uint32_t, 6>{be32(data, at + 20), be32(data, at + 24),
                                            be32(data, at + 28), be32(data, at + 32),
                                            be32(data, at + 36), be32(data, at + 40)};
    };
    // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    auto c = counts(0);
    std::size_t at = header;
    std::size_t time_size = 4;
    // The version byte is 0 in the first version and '2' or higher after it; those later files
    // hold a 32-bit block, a second header and a 64-bit block.
    if (data[4] >= '2') {
        // Skip the 32-bit data for the 64-bit block that follows it.
        at += std::size_t{c[3]} * 5 + std::size_t{c[4]} * 6 + c[5] + std::size_t{c[2]} * 8 + c[1] + c[0];
        if (data.size() < at + header || data.compare(at, 4, "TZif") != 0) return std::nullopt;
        c = counts(at);
        at += header;
        time_size = 8;
    }
    const std::size_t need = std::size_t{c[3]} * (time_size + 1) + std::size_t{c[4]} * 6 + c[5] +
                             std::size_t{c[2]} * (time_size + 4) + c[1] + c[0];
    // A zone needs at least one type, and the whole block must fit inside the data before anything
    // is read.
    if (c[4] == 0 || data.size() < at + need) return std::nullopt;
    TimeZone zone;
    zone.name_ = name;
    for (std::uint32_t k = 0; k < c[3]; ++k) {
        const std::size_t p = at + k * time_size;
        zone.transitions_.push_back(time_size == 8 ? be64(data, p)
                                                   : static_cast<std::int32_t>(be32(data, p)));
    }
    at += std::size_t{c[3]} * time_size;
    for (std::uint32_t k = 0; k < c[3]; ++k) {
        const auto type = static_cast<std::uint8_t>(data[at + k]);
        if (type >= c[4]) return std::nullopt;
        zone.type_at_.push_back(type);
    }
    at += c[3];
    bool found_standard = false;
    for (std::uint32_t k = 0; k < c[4]; ++k) {
        const auto offset = static_cast<std::int32_t>(be32(data, at + k * 6));
        zone.offsets_.push_back(offset);
        // Each type is a 4-byte UT offset, an isdst byte and an abbreviation index; the first
        // non-DST type gives the offset before the first transition, or the first type when all
        // are DST.
        if (!found_standard && data[at + k * 6 + 4] == 0) {
            zone.first_offset_ = offset;
            found_standard = true;
        }
    }
    if (!found_standard) zone.first_offset_ = zone.offsets_.front();
    // Until a footer says otherwise, times after the last transition keep that transition's
    // offset.
    zone.standard_ = zone.type_at_.empty() ? zone.first_offset_ : zone.offsets_[zone.type_at_.back()];
    // at has already moved past the times and type indexes, so only the rest of need is added to
    // reach the footer.
    at += need - std::size_t{c[3]} * (time_size + 1);
    // Version 2 and later end with a POSIX TZ string between newlines, such as
    // "EST5EDT,M3.2.0,M11.1.0".
    if (time_size == 8 && at < data.size() && data[at] == '\n') {
        const std::size_t end = data.find('\n', at + 1);
        PosixReader posix{std::string_view(data).substr(at + 1, end == std::string::npos ? 0 : end - at - 1)};
        std::int32_t west = 0;
        if (posix.name() && posix.clock(west)) {
            // POSIX offsets count west of UT, the opposite sign: EST5 gives west 18000 and
            // standard_ -18000.
            zone.standard_ = -west;
            if (!posix.text.empty() && posix.name()) {
                // Without an explicit DST offset, DST is one hour ahead of standard time: EDT
                // after EST5 gives dst_ -14400.
                std::int32_t dst_west = west - 3600;
                if (!posix.text.starts_with(',') && !posix.clock(dst_west)) return zone;
                // Only when both rules parse does the zone switch by rule after its last
                // transition.
                if (posix.rule(zone.start_) && posix.rule(zone.end_)) {
                    zone.has_dst_ = true;
                    zone.dst_ = -dst_west;
                }
            }
        }
    }
    error.clear();
    return zone;
}

TimeZone::TimeZone() = default;

std::optional<TimeZone> TimeZone::named(std::string_view name, std::string& error) {
    // The name becomes part of a file path, so it is checked before anything is opened.
    if (!is_zone_name(name)) {
        error = "not a time zone name";
        return std::nullopt;
    }
    const std::string path = std::string(zone_folder) + std::string(name);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    auto zone = read_zone_file(std::string(name), bytes.str(), error);
    if (!zone) error = path + ": " + error;
    return zone;
}

TimeZone TimeZone::system() {
    std::string error;
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        // A leading ':' in TZ is dropped; a TZ that names no readable zone falls through to the
        // next source.
        const std::string_view name = *tz == ':' ? tz + 1 : tz;
        if (auto zone = named(name, error)) return *zone;
    }
    char link[512];
    const ssize_t length = ::readlink("/etc/localtime", link, sizeof link - 1);
    if (length > 0) {
        const std::string_view target(link, static_cast<std::size_t>(length));
        // A link such as /usr/share/zoneinfo/Europe/Paris yields the name after the folder; a link
        // elsewhere is not used.
        const std::size_t at = target.find(zone_folder);
        if (at != std::string_view::npos) {
            if (auto zone = named(target.substr(at + zone_folder.size()), error)) return *zone;
        }
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file >> name) {
        if (auto zone = named(name, error)) return *zone;
    }
    return TimeZone();
}

std::int32_t TimeZone::offset_at(std::int64_t utc) const {
    // Before the first transition the table says nothing, so the first standard offset is used.
    if (!transitions_.empty() && utc < transitions_.front()) return first_offset_;
    if (!transitions_.empty() && (!has_dst_ || utc < transitions_.back())) {
        // upper_bound finds the first transition after utc, so the one before it is in force: with
        // transitions 100 and 200 and no DST rule, utc 150 takes type_at_[0] and utc 200 takes
        // type_at_[1].
        const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), utc);
        return offsets_[type_at_[static_cast<std::size_t>(after - transitions_.begin()) - 1]];
    }
    if (!has_dst_) return standard_;
    const std::int64_t year = civil_from_seconds(utc + standard_).year;
    // A start time is local standard time and an end time local DST time, so each is turned into
    // UT with its own offset: in 2024, EST's March 10 at 02:00 is 07:00 UT.
    const std::int64_t begins = rule_day(year, start_) * 86400 + start_.time - standard_;
    const std::int64_t ends = rule_day(year, end_) * 86400 + end_.time - dst_;
    // When the start comes later in the year than the end, DST lies outside [ends, begins) instead
    // of inside it.
    const bool dst = begins < ends ? utc >= begins && utc < ends : !(utc >= ends && utc < begins);
    return dst ? dst_ : standard_;
}

ClockReading TimeZone::clock_at(std::int64_t utc) const {
    return civil_from_seconds(utc + offset_at(utc));
}

std::optional<std::int64_t> utc_seconds_of_iso(std::string_view iso) {
    // YYYY-MM-DDTHH:MM:SS, an optional fraction, then Z or ±HH:MM (or ±HHMM).
    const auto digits = [&](std::size_t at, std::size_t count, int& value) {
        if (at + count > iso.size()) return false;
        value = 0;
        for (std::size_t k = at; k < at + count; ++k) {
            if (iso[k] < '0' || iso[k] > '9') return false;
            value = value * 10 + (iso[k] - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Fixed positions: the date at 0, 'T' or a space at 10, the time from 11; seconds up to 60
    // allow a leap second, and the day is only checked against 1 to 31.
    if (!digits(0, 4, y) || iso.size() < 19 || iso[4] != '-' || !digits(5, 2, mo) ||
        iso[7] != '-' || !digits(8, 2, d) || (iso[10] != 'T' && iso[10] != ' ') ||
        !digits(11, 2, h) || iso[13] != ':' || !digits(14, 2, mi) || iso[16] != ':' ||
        !digits(17, 2, s) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at < iso.size() && (iso[at] == '.' || iso[at] == ',')) {
        ++at;
        while (at < iso.size() && iso[at] >= '0' && iso[at] <= '9') ++at;
    }
    std::int64_t offset = 0;
    const std::string_view zone = iso.substr(at);
    // A zone is required: an empty remainder has neither size 5 nor size 6 and gives nullopt.
    if (zone != "Z") {
        int oh = 0, om = 0;
        if (zone.size() == 6 && zone[3] == ':') {
            if (!digits(at + 1, 2, oh) || !digits(at + 4, 2, om)) return std::nullopt;
        } else if (zone.size() != 5 || !digits(at + 1, 2, oh) || !digits(at + 3, 2, om)) {
            return std::nullopt;
        }
        if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    }
    // Subtracting the offset gives UT: "2024-03-10T07:00:00-05:00" has offset -18000, so it is
    // 12:00 UT.
    return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
}

}  // namespace marvanel::platform
