// SPDX-License-Identifier: MIT
#include "serve/console_sessions.h"

#include <algorithm>

#include "serve/console_http.h"

namespace marvanel::serve {

// At least one slot is kept. With a limit of 0, make_room would look for the oldest entry in an
// empty map.
SessionTable::SessionTable(std::chrono::seconds idle_limit, std::size_t max_sessions)
    : idle_limit_(idle_limit), max_sessions_(std::max<std::size_t>(1, max_sessions)) {}

// First drops every session idle past the limit. Only if the table is still at capacity does it
// evict the least recently used one.
void SessionTable::make_room(Clock::time_point now) {
    std::erase_if(sessions_, [&](const auto& entry) {
        return now - entry.second.last_used > idle_limit_;
    });
    if (sessions_.size() < max_sessions_) return;
    // Still full of live sessions: the one idle longest gives way.
    const auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
        return a.second.last_used < b.second.last_used;
    });
    sessions_.erase(oldest);
}

std::string SessionTable::open(const std::string& account, Clock::time_point now) {
    // The id is made before the lock is taken. Only its hash becomes the key.
    std::string id = random_token();
    std::lock_guard lock(mutex_);
    if (sessions_.size() >= max_sessions_) make_room(now);
    sessions_[token_hash(id)] = Session{account, now};
    return id;
}

std::optional<std::string> SessionTable::use(const std::string& id, Clock::time_point now) {
    // Empty or over-long ids are refused before any hashing.
    if (id.empty() || id.size() > 128) return std::nullopt;
    const std::string key = token_hash(id);
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(key);
    if (found == sessions_.end()) return std::nullopt;
    // An expired session is removed when it is found, so the same id fails from then on.
    if (now - found->second.last_used > idle_limit_) {
        sessions_.erase(found);
        return std::nullopt;
    }
    // max keeps last_used from moving back when a caller passes an earlier time than a parallel
    // request did.
    found->second.last_used = std::max(found->second.last_used, now);
    return found->second.account;
}

// Closing an unknown or already closed id does nothing.
void SessionTable::close(const std::string& id) {
    const std::string key = token_hash(id);
    std::lock_guard lock(mutex_);
    sessions_.erase(key);
}

}  // namespace marvanel::serve
