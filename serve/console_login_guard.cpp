// SPDX-License-Identifier: MIT
#include "serve/console_login_guard.h"

#include <algorithm>

namespace marvanel::serve {

// The account cap is at least 1, so admit can always hold one account.
LoginGuard::LoginGuard(LoginLimits limits, std::size_t max_accounts)
    : limits_(limits), max_accounts_(std::max<std::size_t>(1, max_accounts)),
      clients_(limits.per_client) {}

void LoginGuard::make_room(Clock::time_point now) {
    // Accounts whose wait ran out long ago start over; one being checked stays.
    std::erase_if(accounts_, [&](const auto& entry) {
        // Forgets accounts not being checked whose lock ended more than max_delay ago.
        return !entry.second.checking && now > entry.second.locked_until + limits_.max_delay;
    });
    if (accounts_.size() < max_accounts_) return;
    const auto soonest = std::min_element(accounts_.begin(), accounts_.end(), [](const auto& a, const auto& b) {
        // Ranks accounts not being checked first, earliest unlock first. If the minimum is still
        // being checked, every account is, and nothing is removed.
        return !a.second.checking && (b.second.checking || a.second.locked_until < b.second.locked_until);
    });
    if (!soonest->second.checking) accounts_.erase(soonest);
}

int LoginGuard::admit(const std::string& client_key, const std::string& account,
                      Clock::time_point now) {
    // The per-client rate limit is applied before the account mutex is taken, and its own retry
    // seconds are returned.
    const RateDecision decision = clients_.take(client_key, now);
    if (!decision.allowed) return decision.retry_after_seconds;
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    if (found == accounts_.end()) {
        if (accounts_.size() >= max_accounts_) make_room(now);
        // If the table is still full of accounts being checked, the caller is asked to retry in 1
        // second.
        if (accounts_.size() >= max_accounts_) return 1;
        found = accounts_.emplace(account, Account{}).first;
    }
    Account& state = found->second;
    // Only one password check per account runs at a time.
    if (state.checking) return 1;
    if (now < state.locked_until) {
        // Rounds up, so 1.2 seconds left reports 2.
        const auto wait = std::chrono::ceil<std::chrono::seconds>(state.locked_until - now);
        return std::max(1, static_cast<int>(wait.count()));
    }
    // The caller must report `finished` for this account later, or every later admit for it
    // returns 1.
    state.checking = true;
    return 0;
}

void LoginGuard::finished(const std::string& account, Result result, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = accounts_.find(account);
    if (found == accounts_.end()) return;
    Account& state = found->second;
    state.checking = false;
    // Success forgets the account entirely; any other non-failure result only clears `checking`.
    if (result == Result::Succeeded) {
        accounts_.erase(found);
    } else if (result == Result::Failed) {
        state.failures = std::min(state.failures + 1, 30);
        auto delay = limits_.first_delay;
        // The delay doubles per failure from first_delay up to max_delay. With 1 s and 60 s,
        // failures 1, 2 and 3 lock for 1, 2 and 4 s.
        for (int n = 1; n < state.failures && delay < limits_.max_delay; ++n) delay *= 2;
        state.locked_until = now + std::min(delay, limits_.max_delay);
    }
}

}  // namespace marvanel::serve
