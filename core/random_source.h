// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace marvanel {

/// Milliseconds since boot, wrapping at 2^32.
using TickCounter = std::uint32_t (*)();

/// The one random source: a 32-bit LCG reseeded from the tick count plus an accumulator.
/// The program owns one instance for the whole process, so the accumulator lives as long.
class RandomSource {
  public:
    explicit RandomSource(TickCounter tick) : tick_(tick) {}

    /// seed = tick + accumulator; accumulator += seed % 256 + 100; state = seed.
    void reseed_random() {
        const std::uint32_t seed = tick_() + accumulator_;
        accumulator_ += (seed & 0xFFu) + 100u;
        state_ = seed;
    }

    /// Advances the state; returns bits 16..30, 0 to 32767.
    std::uint32_t next_random() {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFFu;
    }

    std::uint32_t state() const { return state_; }
    void set_state(std::uint32_t state) { state_ = state; }
    std::uint32_t accumulator() const { return accumulator_; }
    void set_accumulator(std::uint32_t accumulator) { accumulator_ = accumulator; }

  private:
    TickCounter tick_;
    std::uint32_t state_ = 0;
    std::uint32_t accumulator_ = 0;
};

}  // namespace marvanel
