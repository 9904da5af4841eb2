// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <thread>

namespace marvanel::platform {

/// Milliseconds since boot from the coarse monotonic clock, wrapping at 2^32. While a
/// TickKeeper lives, the reading it keeps: a load instead of a clock read.
std::uint32_t tick_count_ms();

/// Keeps the tick count in memory, refreshed every millisecond by a thread of its own, for as
/// long as it lives: a run that reads the tick millions of times a second reads it cheaply.
class TickKeeper {
  public:
    TickKeeper();
    ~TickKeeper();
    TickKeeper(const TickKeeper&) = delete;
    TickKeeper& operator=(const TickKeeper&) = delete;

  private:
    std::jthread refresher_;
};

}  // namespace marvanel::platform
