// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace marvanel::platform {

/// Milliseconds since boot from the coarse monotonic clock, wrapping at 2^32.
std::uint32_t tick_count_ms();

}  // namespace marvanel::platform
