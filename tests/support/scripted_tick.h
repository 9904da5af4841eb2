// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace marvanel::testing {

/// A tick counter tests set by hand; each read adds `tick_step`.
inline std::uint32_t tick_now = 0;
inline std::uint32_t tick_step = 0;

inline std::uint32_t scripted_tick() {
    const std::uint32_t now = tick_now;
    tick_now += tick_step;
    return now;
}

inline void set_tick(std::uint32_t now, std::uint32_t step = 0) {
    tick_now = now;
    tick_step = step;
}

}  // namespace marvanel::testing
