// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <thread>

#include "generation/run_generation.h"

namespace marvanel {

/// How far a run has come, and how long it may take yet.
struct ProgressFigures {
    std::int64_t written = 0;
    std::int64_t quantity = 0;
    double per_second = 0;
    std::optional<double> seconds_left;  // none until the rate is known, after a second
};

/// A prepared run generating on a thread of its own, so its caller stays free to answer.
/// The thread gets only the run's job; everything else stays with the caller.
class BackgroundRun {
  public:
    /// Starts generating at once.
    explicit BackgroundRun(PreparedRun run);
    /// Stops the run and waits for it; call finish() first to have it reported.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    /// Ends the run after a whole line, within a fraction of a second.
    void request_stop() { stop_.request_stop(); }
    /// True once the worker has finished: the last line is written, or the run has ended.
    bool generated() const { return generated_.load(std::memory_order_acquire); }
    std::int64_t lines_written() const { return lines_written_.load(std::memory_order_relaxed); }
    std::int64_t quantity() const { return record_.quantity; }
    /// Lines written, their rate so far, and the time left at that rate.
    ProgressFigures progress() const;
    /// Time since the run started.
    std::chrono::steady_clock::duration elapsed() const {
        return std::chrono::steady_clock::now() - started_;
    }
    /// Where the run writes.
    const std::string& output_path() const { return record_.output_path; }
    /// The run's batch in the register; 0 when it registers nothing.
    std::int64_t batch() const { return record_.batch; }

    /// Waits for the worker, then reports on the calling thread; the run's outcome and
    /// failure are read only here. Reports once; later calls return the same report.
    const run::RunReport& finish(const RunServices& services);

  private:
    RunRecord record_;
    RunJob job_;  // the worker's alone until it has finished
    std::stop_source stop_;
    std::atomic<std::int64_t> lines_written_{0};
    std::atomic<bool> generated_{false};
    RunOutcome outcome_;  // written by the worker, read after the join
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::thread thread_;
    std::optional<run::RunReport> report_;
};

}  // namespace marvanel
