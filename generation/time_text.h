// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "core/text.h"
#include "platform/local_clock.h"

namespace marvanel {

/// "2012年2月26日14时13分12秒" in GBK, trailing zero fields dropped from the end.
Text format_time_text(const platform::ClockReading& reading);

/// `ended` minus `started` in seconds, exact, negative when the clock went back.
std::int64_t elapsed_seconds(const platform::ClockReading& started,
                             const platform::ClockReading& ended);

/// "约 42 秒", "约 7 分 5 秒" or "约 3 小时 20 分" (UTF-8): a time left as a person says it.
std::string time_left_text(double seconds);

}  // namespace marvanel
