// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_clock.h"

namespace marvanel::platform {

/// An IANA time zone read once from its zone file (TZif) under /usr/share/zoneinfo: a plain
/// value, shared by threads without a lock and never through the process's TZ.
class TimeZone {
  public:
    /// UTC.
    TimeZone();

    /// The zone of this IANA name ("Asia/Shanghai"); none, with the reason in `error`, when
    /// the name is not one (a path, "..", no such file) or its file cannot be read.
    static std::optional<TimeZone> named(std::string_view name, std::string& error);

    /// The system's zone: TZ when it names a zone, else the zone /etc/localtime links to,
    /// else /etc/timezone's; UTC when none of them names a readable zone.
    static TimeZone system();

    /// The IANA name, "UTC" for the default.
    const std::string& name() const { return name_; }

    /// Seconds east of UTC at the instant (seconds since 1970 UTC).
    std::int32_t offset_at(std::int64_t utc_seconds) const;

    /// The zone's clock at the instant.
    ClockReading clock_at(std::int64_t utc_seconds) const;

    /// A rule of the POSIX TZ form, for instants past the file's last transition.
    struct Rule {
        char kind = 'M';  // 'M': month.week.day, 'J': day 1-365 without Feb 29, 'N': day 0-365
        int month = 0, week = 0, day = 0;
        std::int32_t time = 7200;  // seconds after local midnight
    };

  private:
    std::string name_ = "UTC";
    std::vector<std::int64_t> transitions_;
    std::vector<std::uint8_t> type_at_;  // the type in force from each transition on
    std::vector<std::int32_t> offsets_;  // by type
    std::int32_t first_offset_ = 0;      // before the first transition
    // The file's closing rule.
    std::int32_t standard_ = 0;
    bool has_dst_ = false;
    std::int32_t dst_ = 0;
    Rule start_, end_;

    friend std::optional<TimeZone> read_zone_file(const std::string& name, const std::string& data,
                                                  std::string& error);
};

/// Seconds since 1970 UTC of an ISO 8601 time with its offset ("2026-12-13T14:05:09+08:00",
/// "...Z"); none for another text.
std::optional<std::int64_t> utc_seconds_of_iso(std::string_view iso);

}  // namespace marvanel::platform
