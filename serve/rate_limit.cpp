// SPDX-License-Identifier: MIT
#include "serve/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace marvanel::serve {

RateLimiter::RateLimiter(RateLimits limits, std::size_t max_clients)
    : limits_(limits), max_clients_(max_clients) {}

double RateLimiter::refilled(const Bucket& bucket, Clock::time_point now) const {
    const double minutes = std::chrono::duration<double>(now - bucket.at).count() / 60.0;
    return std::min(limits_.burst, bucket.tokens + std::max(0.0, minutes) * limits_.per_minute);
}

void RateLimiter::forget_full(Clock::time_point now) {
    // One sweep a second at most, so a flood of new addresses costs no sweep each.
    if (now - last_forget_ < std::chrono::seconds(1)) return;
    last_forget_ = now;
    std::erase_if(buckets_, [&](const auto& entry) {
        return refilled(entry.second, now) >= limits_.burst;
    });
}

RateDecision RateLimiter::take(const std::string& client, Clock::time_point now) {
    if (limits_.burst < 1 || limits_.per_minute <= 0) return {false, 60};
    std::lock_guard lock(mutex_);
    auto found = buckets_.find(client);
    if (found == buckets_.end()) {
        if (buckets_.size() >= max_clients_) forget_full(now);
        // Still full of clients that are all busy: the newcomer waits like a client at its
        // limit, rather than pushing out a bucket that is counting someone down.
        if (buckets_.size() >= max_clients_) return {false, 60};
        found = buckets_.emplace(client, Bucket{limits_.burst, now}).first;
    }
    Bucket& bucket = found->second;
    bucket.tokens = refilled(bucket, now);
    bucket.at = std::max(bucket.at, now);
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return {true, 0};
    }
    const double seconds = (1 - bucket.tokens) * 60.0 / limits_.per_minute;
    // A hair under a whole second is that second: refills are sums of fractions.
    return {false, std::max(1, static_cast<int>(std::ceil(seconds - 1e-6)))};
}

void RateLimiter::give_back(const std::string& client) {
    std::lock_guard lock(mutex_);
    const auto found = buckets_.find(client);
    if (found != buckets_.end()) {
        found->second.tokens = std::min(limits_.burst, found->second.tokens + 1);
    }
}

}  // namespace marvanel::serve
