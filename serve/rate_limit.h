// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace marvanel::serve {

/// How many checks a client may make: a token bucket per client address.
struct RateLimits {
    double per_minute = 20;  // tokens added each minute
    double burst = 10;       // tokens a bucket holds at most
};

/// The answer for one check.
struct RateDecision {
    bool allowed = true;
    int retry_after_seconds = 0;  // when refused: whole seconds until a token is there
};

/// Token buckets by client address. A refused check takes nothing. Safe to share between
/// threads. Full buckets are forgotten when the table grows, so memory stays bounded.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(RateLimits limits, std::size_t max_clients = 100'000);

    /// Takes one token from the client's bucket at `now`, or says how long to wait.
    RateDecision take(const std::string& client, Clock::time_point now);
    /// Returns a token taken for a check the register could not answer.
    void give_back(const std::string& client);

  private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    double refilled(const Bucket& bucket, Clock::time_point now) const;
    void forget_full(Clock::time_point now);

    RateLimits limits_;
    std::size_t max_clients_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point last_forget_{};
};

}  // namespace marvanel::serve
