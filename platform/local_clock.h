// SPDX-License-Identifier: MIT
#pragma once

namespace marvanel::platform {

/// Local date and time to the whole second.
struct ClockReading {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59

    bool operator==(const ClockReading&) const = default;
};

/// The local clock now, daylight-saving time included.
ClockReading read_local_clock();

}  // namespace marvanel::platform
