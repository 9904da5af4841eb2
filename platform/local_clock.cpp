// SPDX-License-Identifier: MIT
#include "platform/local_clock.h"

#include <time.h>

namespace marvanel::platform {

ClockReading read_local_clock() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0; a leap second, tm_sec 60, is clamped to 59 to
    // keep the 0..59 range.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
}

}  // namespace marvanel::platform
