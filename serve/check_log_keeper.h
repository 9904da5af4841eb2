// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "serve/register_pool.h"

namespace marvanel::serve {

/// Forgets the check log's rows older than `days` days: once at start and once a day, on a
/// thread and a register connection of its own, so checks never wait for it. 0 days keeps
/// every row. A failed attempt is logged and tried again an hour later.
class CheckLogKeeper {
  public:
    using Log = std::function<void(const std::string& line)>;

    CheckLogKeeper(RegisterPool::Opener open, int days, Log log);
    /// Stops the thread, waiting for a step under way.
    ~CheckLogKeeper();
    CheckLogKeeper(const CheckLogKeeper&) = delete;
    CheckLogKeeper& operator=(const CheckLogKeeper&) = delete;

  private:
    void keep();
    bool forget_once();

    RegisterPool::Opener open_;
    int days_;
    Log log_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace marvanel::serve
