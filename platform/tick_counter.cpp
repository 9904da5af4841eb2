// SPDX-License-Identifier: MIT
#include "platform/tick_counter.h"

#include <time.h>

#include <atomic>
#include <chrono>

namespace marvanel::platform {
namespace {

std::atomic<int> keepers{0};
std::atomic<std::uint32_t> kept_tick{0};

std::uint32_t read_tick() {
    // The coarse clock is read from the vDSO without a system call; its few-millisecond
    // resolution is finer than the counter it stands in for.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace

std::uint32_t tick_count_ms() {
    if (keepers.load(std::memory_order_relaxed) > 0) {
        return kept_tick.load(std::memory_order_relaxed);
    }
    return read_tick();
}

TickKeeper::TickKeeper() {
    kept_tick.store(read_tick(), std::memory_order_relaxed);
    keepers.fetch_add(1, std::memory_order_relaxed);
    refresher_ = std::jthread([](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kept_tick.store(read_tick(), std::memory_order_relaxed);
        }
    });
}

TickKeeper::~TickKeeper() {
    keepers.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace marvanel::platform
