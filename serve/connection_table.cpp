// SPDX-License-Identifier: MIT
#include "serve/connection_table.h"

namespace marvanel::serve {

ConnectionTable::ConnectionTable(ConnectionLimits limits) : limits_(std::move(limits)) {}

ConnectionTable::Id ConnectionTable::opened(int fd, const std::string& address,
                                            Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // operator[] creates a zero count for an address seen for the first time.
    std::size_t& held = per_address_[address];
    // Addresses in `unlimited` are still counted; the count just never refuses them.
    if (held >= limits_.per_address && !limits_.unlimited.contains(address)) {
        // With a per_address limit of 0, the count created above would stay at zero, so it is
        // erased and no empty counts are left behind.
        if (held == 0) per_address_.erase(address);
        return 0;
    }
    ++held;
    // Ids start at 1 and only grow, so 0 can mean "refused" to the caller.
    const Id id = next_id_++;
    // A new connection's first request starts with the connection.
    entries_.emplace(id, Entry{fd, address, Phase::Request, now + limits_.request, true});
    return id;
}

void ConnectionTable::closed(Id id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) return;
    const auto held = per_address_.find(found->second.address);
    // The address's count is dropped once its last connection closes.
    if (held != per_address_.end() && --held->second == 0) per_address_.erase(held);
    entries_.erase(found);
}

void ConnectionTable::set_phase(Id id, Phase phase, Clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    // A request already under way keeps the deadline it started with.
    if (phase == Phase::Request && entry.phase == Phase::Request) return;
    // A connection already cut stays cut.
    if (!entry.watched && entry.phase != Phase::Answering) return;
    entry.phase = phase;
    // Answering is the only phase without a deadline. Idle and Request entries become watched
    // again.
    entry.watched = phase != Phase::Answering;
    entry.deadline = deadline;
}

void ConnectionTable::request_started(Id id, Clock::time_point now) {
    set_phase(id, Phase::Request, now + limits_.request);
}

void ConnectionTable::request_complete(Id id) {
    // The empty time point is never compared, because Answering entries are not watched.
    set_phase(id, Phase::Answering, {});
}

void ConnectionTable::answered(Id id, Clock::time_point now) {
    set_phase(id, Phase::Idle, now + limits_.keep_alive);
}

std::size_t ConnectionTable::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace marvanel::serve
