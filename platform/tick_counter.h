// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace marvanel::platform {

/// Milliseconds since boot from the coarse monotonic clock, wrapping at 2^32.
std::uint32_t tick_count_ms();

/// Reseeds a run makes per read of the coarse clock: a few lines' worth, a microsecond or
/// so, while the clock moves only every millisecond or more. The reseeds in between take the
/// kept reading, as they would take the clock's unchanged value.
inline constexpr std::uint32_t reseeds_per_tick_read = 64;

}  // namespace marvanel::platform
