// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>

namespace marvanel::serve {

/// The local time as ISO 8601 with its offset, to the second: "2026-12-13T14:05:09+08:00".
std::string iso_local_time(std::chrono::system_clock::time_point at);

}  // namespace marvanel::serve
