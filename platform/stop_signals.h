// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>

#include "platform/unique_fd.h"

namespace marvanel::platform {

/// Takes SIGINT and SIGTERM off their default action for as long as it lives, so they can be
/// waited for: a run then stops with whole lines instead of dying. Made before any thread is
/// started, so every thread inherits the blocked signals.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// Waits up to `timeout_ms` for one of them; its number, or 0 when none came.
    int wait(int timeout_ms);

  private:
    sigset_t previous_{};
    UniqueFd fd_;
};

/// Makes a write to a closed pipe fail with EPIPE instead of killing the process.
void ignore_broken_pipe();

}  // namespace marvanel::platform
