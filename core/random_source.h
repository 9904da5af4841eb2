// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace marvanel {

/// Milliseconds since boot, wrapping at 2^32: a plain function or any callable.
using TickCounter = std::function<std::uint32_t()>;

/// The tick as one run reads it, once per reseed: the reading is kept here and taken afresh
/// from the clock every `reseeds_per_read` reads. A run reseeds millions of times a second,
/// far more often than a coarse clock changes, and a kept reading costs no call.
class RunTick {
  public:
    RunTick(TickCounter clock, std::uint32_t reseeds_per_read)
        : clock_(std::move(clock)), reseeds_per_read_(reseeds_per_read < 1 ? 1 : reseeds_per_read) {}

    std::uint32_t operator()() {
        if (left_ == 0) {
            kept_ = clock_();
            left_ = reseeds_per_read_;
        }
        --left_;
        return kept_;
    }

  private:
    TickCounter clock_;
    std::uint32_t reseeds_per_read_;
    std::uint32_t left_ = 0;
    std::uint32_t kept_ = 0;
};

/// The one random source: a 32-bit LCG reseeded from the tick count plus an accumulator.
/// The program owns one instance for the whole process, so the accumulator lives as long.
/// A run reads the tick through a RunTick of its own, the clock once per `reseeds_per_read`
/// reseeds; every other reseed reads it afresh. One, the default, reads it at every reseed.
class RandomSource {
  public:
    explicit RandomSource(TickCounter tick, std::uint32_t reseeds_per_read = 1)
        : tick_(std::move(tick)), reseeds_per_read_(reseeds_per_read) {}

    /// seed = tick + accumulator; accumulator += seed % 256 + 100; state = seed.
    void reseed_random() { reseed_from(tick_()); }

    /// The same, with the tick read by the caller.
    void reseed_from(std::uint32_t tick) {
        const std::uint32_t seed = tick + accumulator_;
        accumulator_ += (seed & 0xFFu) + 100u;
        state_ = seed;
    }

    /// The tick for one run: its own kept reading of this source's clock.
    RunTick run_tick() const { return RunTick(tick_, reseeds_per_read_); }

    /// Advances the state; returns bits 16..30, 0 to 32767.
    std::uint32_t next_random() {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFFu;
    }

    /// Writes `count` characters, the i-th being characters[next_random() % Bound] of the
    /// i-th draw: the same as `count` calls, with four steps of the generator worked out
    /// from one state at a time so they do not wait on each other.
    template <std::uint32_t Bound>
    void pick(char* target, std::size_t count, const char* characters) {
        constexpr std::uint32_t a1 = 214013u;
        constexpr std::uint32_t c1 = 2531011u;
        constexpr std::uint32_t a2 = a1 * a1;
        constexpr std::uint32_t c2 = c1 * a1 + c1;
        constexpr std::uint32_t a3 = a2 * a1;
        constexpr std::uint32_t c3 = c2 * a1 + c1;
        constexpr std::uint32_t a4 = a3 * a1;
        constexpr std::uint32_t c4 = c3 * a1 + c1;
        const auto character = [&](std::uint32_t state) {
            return characters[((state >> 16) & 0x7FFFu) % Bound];
        };
        std::uint32_t state = state_;
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            target[i] = character(a1 * state + c1);
            target[i + 1] = character(a2 * state + c2);
            target[i + 2] = character(a3 * state + c3);
            state = a4 * state + c4;
            target[i + 3] = character(state);
        }
        for (; i < count; ++i) {
            state = a1 * state + c1;
            target[i] = character(state);
        }
        state_ = state;
    }

    std::uint32_t state() const { return state_; }
    void set_state(std::uint32_t state) { state_ = state; }
    std::uint32_t accumulator() const { return accumulator_; }
    void set_accumulator(std::uint32_t accumulator) { accumulator_ = accumulator; }

  private:
    TickCounter tick_;
    std::uint32_t reseeds_per_read_;
    std::uint32_t state_ = 0;
    std::uint32_t accumulator_ = 0;
};

}  // namespace marvanel
