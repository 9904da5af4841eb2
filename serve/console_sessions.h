// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace marvanel::serve {

/// The console's signed-in sessions, in memory only: a restart signs everyone out. Each is
/// kept under a hash of its id, so the table never holds a usable cookie. Safe to share
/// between threads.
class SessionTable {
  public:
    using Clock = std::chrono::steady_clock;

    SessionTable(std::chrono::seconds idle_limit, std::size_t max_sessions = 1000);

    /// A new session for the account; its id, the cookie's value.
    std::string open(const std::string& account, Clock::time_point now);
    /// The account of a live session, which counts as use; none when the id is unknown or
    /// the session sat idle past the limit (then it is gone).
    std::optional<std::string> use(const std::string& id, Clock::time_point now);
    /// Ends a session.
    void close(const std::string& id);

  private:
    struct Session {
        std::string account;
        Clock::time_point last_used;
    };
    void make_room(Clock::time_point now);

    std::chrono::seconds idle_limit_;
    std::size_t max_sessions_;
    std::mutex mutex_;
    std::unordered_map<std::string, Session> sessions_;
};

}  // namespace marvanel::serve
