// SPDX-License-Identifier: MIT
#include "serve/work_queue.h"

namespace marvanel::serve {

// A worker count or capacity of zero is raised to one. Besides the workers, one more thread
// watches the front of the queue.
WorkQueue::WorkQueue(std::size_t workers, std::size_t capacity,
                     std::chrono::milliseconds max_wait)
    : capacity_(capacity == 0 ? 1 : capacity), max_wait_(max_wait) {
    for (std::size_t k = 0; k < (workers == 0 ? 1 : workers); ++k) {
        threads_.emplace_back([this] { work(); });
    }
    threads_.emplace_back([this] { watch(); });
}

// closing_ is set under the lock so no waiter misses it. Workers and the watcher drain the queue
// before they return, so join waits until every queued job is run or expired.
WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    wake_watch_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool WorkQueue::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (closing_ || queue_.size() >= capacity_) return false;
        queue_.push_back({std::move(job), Clock::now()});
    }
    wake_.notify_one();
    wake_watch_.notify_one();
    return true;
}

std::size_t WorkQueue::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + running_;
}

void WorkQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;  // closing, and nothing left to answer
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        // Lateness is judged when a worker takes the job, so a job the watcher has not reached yet
        // is still expired rather than run.
        const bool late = Clock::now() - next.at > max_wait_;
        ++running_;
        lock.unlock();
        late ? next.job.expire() : next.job.run();
        lock.lock();
        --running_;
    }
}

// Expires the jobs at the front that have waited too long while every worker is busy.
void WorkQueue::watch() {
    std::unique_lock lock(mutex_);
    // This loop goes on while jobs remain, even when closing. It sleeps until the front job's due
    // time, then expires that job outside the lock. Example: max_wait 200 ms and the front job
    // queued at t=0: it wakes at 200 ms and expires the job unless a worker has taken it first.
    while (!closing_ || !queue_.empty()) {
        if (queue_.empty()) {
            wake_watch_.wait(lock);
            continue;
        }
        const Clock::time_point due = queue_.front().at + max_wait_;
        if (Clock::now() < due) {
            wake_watch_.wait_until(lock, due);
            continue;
        }
        Queued late = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        late.job.expire();
        lock.lock();
    }
}

}  // namespace marvanel::serve
