// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace marvanel::serve {

/// How long a connection may take over each phase, and how many one address may hold.
struct ConnectionLimits {
    std::chrono::milliseconds request{5000};     // from the request's start to its last byte
    std::chrono::milliseconds keep_alive{15000}; // from an answer to the next request line
    std::size_t per_address = 32;                // open connections one address may hold
    std::unordered_set<std::string> unlimited;   // addresses the limit does not apply to
};

/// The open connections: their addresses, for the per-address limit, and the moment each
/// must have finished its current phase. Safe to share between threads.
class ConnectionTable {
  public:
    using Clock = std::chrono::steady_clock;
    using Id = std::uint64_t;

    explicit ConnectionTable(ConnectionLimits limits);

    /// Notes a new connection on socket `fd`; 0 when its address already holds its limit,
    /// so it is refused at once.
    Id opened(int fd, const std::string& address, Clock::time_point now);
    /// Forgets a connection; must come before its socket is closed.
    void closed(Id id);
    /// A request line has arrived on an idle connection: the rest of the request has
    /// `request` to come. The first request's time runs from the connection's start.
    void request_started(Id id, Clock::time_point now);
    /// The whole request is in: no deadline while it is answered.
    void request_complete(Id id);
    /// The answer is queued: the connection may idle for `keep_alive`.
    void answered(Id id, Clock::time_point now);
    /// Calls `cut` with the socket of every connection past its deadline, under the table's
    /// lock so no socket is closed meanwhile; each is reported once.
    template <class Cut>
    void cut_overdue(Clock::time_point now, Cut cut) {
        std::lock_guard lock(mutex_);
        for (auto& [id, entry] : entries_) {
            if (entry.watched && entry.deadline <= now) {
                entry.watched = false;
                cut(entry.fd);
            }
        }
    }
    /// Open connections now.
    std::size_t size() const;

  private:
    enum class Phase { Request, Answering, Idle };
    struct Entry {
        int fd;
        std::string address;
        Phase phase;
        Clock::time_point deadline;
        bool watched;
    };
    void set_phase(Id id, Phase phase, Clock::time_point deadline);

    ConnectionLimits limits_;
    mutable std::mutex mutex_;
    Id next_id_ = 1;
    std::unordered_map<Id, Entry> entries_;
    std::unordered_map<std::string, std::size_t> per_address_;
};

}  // namespace marvanel::serve
