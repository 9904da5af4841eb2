// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "serve/rate_limit.h"

namespace marvanel::serve {

/// How hard signing in is made for a guesser.
struct LoginLimits {
    RateLimits per_client{.per_minute = 5, .burst = 5};   // attempts from one client
    std::chrono::seconds first_delay{1};    // an account's wait after its first failure,
    std::chrono::seconds max_delay{300};    // doubling with each failure up to this
};

/// Limits sign-in attempts: a token bucket per client, and per account a wait after each
/// failure that doubles until a success. One attempt per account is checked at a time, so
/// parallel guesses cannot slip past the wait. Safe to share between threads.
class LoginGuard {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LoginGuard(LoginLimits limits, std::size_t max_accounts = 10'000);

    /// Whether an attempt may be checked now: 0 when it may (it then holds the account until
    /// finished()), else the seconds to wait.
    int admit(const std::string& client_key, const std::string& account, Clock::time_point now);
    /// Ends an admitted attempt: a success clears the account's failures, a failure makes
    /// the next attempt wait; an attempt never checked (the register was busy) counts for none.
    enum class Result { Succeeded, Failed, Unchecked };
    void finished(const std::string& account, Result result, Clock::time_point now);

  private:
    struct Account {
        int failures = 0;
        Clock::time_point locked_until{};
        bool checking = false;
    };
    void make_room(Clock::time_point now);

    LoginLimits limits_;
    std::size_t max_accounts_;
    RateLimiter clients_;
    std::mutex mutex_;
    std::unordered_map<std::string, Account> accounts_;
};

}  // namespace marvanel::serve
