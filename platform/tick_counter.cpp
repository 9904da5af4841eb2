// SPDX-License-Identifier: MIT
#include "platform/tick_counter.h"

#include <time.h>

namespace marvanel::platform {

std::uint32_t tick_count_ms() {
    // The coarse clock is read from the vDSO without a system call; its few-millisecond
    // resolution is finer than the counter it stands in for.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace marvanel::platform
