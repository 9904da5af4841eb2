// SPDX-License-Identifier: MIT
#include "serve/check_log_keeper.h"

#include <chrono>
#include <ctime>

#include "platform/process_identity.h"
#include "serve/register_failure.h"

namespace marvanel::serve {
namespace {

constexpr auto once_a_day = std::chrono::hours(24);
constexpr auto after_a_failure = std::chrono::hours(1);

}  // namespace

CheckLogKeeper::CheckLogKeeper(RegisterPool::Opener open, int days, Log log)
    : open_(std::move(open)), days_(days), log_(std::move(log)) {
    // With 0 or fewer days no thread starts and no row is ever forgotten. The destructor then
    // finds nothing to join.
    if (days_ > 0) thread_ = std::thread([this] { keep(); });
}

CheckLogKeeper::~CheckLogKeeper() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // stop_ is set under the lock before notifying, so the wait predicate in keep() cannot miss
    // it. join then waits for any forget_once already running.
    stopping_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CheckLogKeeper::keep() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // The lock is released while the register works, so the destructor can set stop_ without
        // waiting on a register call.
        lock.unlock();
        const bool done = forget_once();
        lock.lock();
        // The first pass runs as soon as the thread starts. After success the next pass is a day
        // later, and after a failure an hour later. Setting stop_ ends either wait at once.
        stopping_.wait_for(lock, done ? once_a_day : after_a_failure, [this] { return stop_; });
    }
}

bool CheckLogKeeper::forget_once() {
    // days_ is widened to time_t before it is multiplied, so the product cannot overflow an int.
    // With 30 days the cutoff is 2592000 seconds before now.
    const std::time_t before = std::time(nullptr) - std::time_t{days_} * 24 * 60 * 60;
    const std::string before_text = platform::iso_local_time(before);
    try {
        // open_ is called anew on each pass. The log line is written only when at least one row
        // was removed.
        const std::int64_t forgotten = open_()->forget_checks_before(before_text);
        if (forgotten > 0) {
            log_(platform::iso_local_time() + " check log: " + std::to_string(forgotten) +
                 " checks before " + before_text + " forgotten");
        }
        return true;
    } catch (const registry::RegisterError& error) {
        log_(failure_log_line(error, platform::iso_local_time()) +
             " (forgetting old checks; tried again in an hour)");
        return false;
    }
}

}  // namespace marvanel::serve
