// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "run/run_generation.h"

namespace marvanel {

/// How far a run has come, and how long it may take yet.
struct ProgressFigures {
    std::int64_t written = 0;
    std::int64_t quantity = 0;
    double per_second = 0;
    std::optional<double> seconds_left;  // none until the rate is known, after a second
};

/// A prepared run generating on a thread of its own, so its caller stays free to answer.
class BackgroundRun {
  public:
    /// Starts generating at once.
    BackgroundRun(PreparedRun run, RunEnvironment env);
    /// Stops the run and waits for it; call finish() first to have it reported.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    /// Ends the run after the block being written.
    void request_stop() { progress_.stop_requested.store(true); }
    /// True once the last line is written or the run has stopped.
    bool generated() const { return progress_.generated.load(std::memory_order_acquire); }
    std::int64_t lines_written() const { return progress_.lines_written.load(); }
    std::int64_t quantity() const { return run_.settings.quantity; }
    /// Lines written, their rate so far, and the time left at that rate.
    ProgressFigures progress() const;
    /// Time since the run started.
    std::chrono::steady_clock::duration elapsed() const {
        return std::chrono::steady_clock::now() - started_;
    }

    /// Waits for the thread, then closes the file and reports on the calling thread.
    RunEnd finish();
    /// Where the run writes.
    const std::string& output_path() const { return run_.output.code_path; }
    /// What went wrong first, if anything.
    const std::optional<RunFailure>& failure() const { return run_.output.failure; }

  private:
    PreparedRun run_;
    RunEnvironment env_;
    RunProgress progress_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::thread thread_;
    std::optional<RunEnd> end_;
};

}  // namespace marvanel
