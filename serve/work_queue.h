// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace marvanel::serve {

/// A bounded queue of jobs run by a fixed number of threads of its own. A job that has
/// waited longer than `max_wait` for a thread is not run but expired, so its caller hears
/// at once that the workers are busy.
class WorkQueue {
  public:
    using Clock = std::chrono::steady_clock;

    /// One piece of work, and what to do instead when it waits too long.
    struct Job {
        std::function<void()> run;
        std::function<void()> expire;
    };

    WorkQueue(std::size_t workers, std::size_t capacity, std::chrono::milliseconds max_wait);
    /// Runs or expires every queued job, then ends the threads.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    /// Queues a job; false when the queue is full or closed (the job is then not kept).
    bool submit(Job job);
    /// Jobs queued or running now.
    std::size_t pending() const;

  private:
    struct Queued {
        Job job;
        Clock::time_point at;
    };
    void work();
    void watch();

    std::size_t capacity_;
    std::chrono::milliseconds max_wait_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable wake_watch_;
    std::deque<Queued> queue_;
    std::size_t running_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace marvanel::serve
