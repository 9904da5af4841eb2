// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "core/text.h"
#include "platform/local_clock.h"

namespace marvanel {

/// "2012年2月26日14时13分12秒" in GBK, trailing zero fields dropped from the end.
Text format_time_text(const platform::ClockReading& reading);

/// `ended` minus `started` in seconds, exact, negative when the clock went back.
std::int64_t elapsed_seconds(const platform::ClockReading& started,
                             const platform::ClockReading& ended);

}  // namespace marvanel
