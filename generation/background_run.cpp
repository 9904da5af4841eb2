// SPDX-License-Identifier: MIT
#include "generation/background_run.h"

#include <system_error>

namespace marvanel {

// The worker gets only the job, the stop token and the shared counter; it writes outcome_ without
// a lock, which is sound because finish() reads outcome_ only after joining.
BackgroundRun::BackgroundRun(PreparedRun run)
    : record_(std::move(run.record)), job_(std::move(run.job)) {
    const auto work = [this](const std::stop_token& stop) {
        try {
            outcome_ = generate_run(job_, stop, lines_written_);
        } catch (...) {
            // On an exception, the outcome is rebuilt from the shared counter, so the lines
            // already written are still reported beside the failure.
            outcome_.lines_written = lines_written_.load();
            outcome_.failure = failure_of_current_exception(record_.output_path);
        }
        // The release here pairs with the acquire in generated(), so a caller that sees true also
        // sees the finished outcome.
        generated_.store(true, std::memory_order_release);
    };
    try {
        thread_ = std::thread(work, stop_.get_token());
    } catch (const std::system_error&) {
        // No thread to be had: the run fails here, having written nothing.
        outcome_.failure = failure_of_current_exception(record_.output_path);
        generated_.store(true, std::memory_order_release);
    }
}

BackgroundRun::~BackgroundRun() {
    // Stopping first makes the join return after the current line rather than after the whole
    // quantity.
    request_stop();
    if (thread_.joinable()) thread_.join();
}

ProgressFigures BackgroundRun::progress() const {
    ProgressFigures figures;
    figures.written = lines_written();
    figures.quantity = quantity();
    const double seconds = std::chrono::duration<double>(elapsed()).count();
    // The first moments say little about the rate: no estimate before a second has passed.
    if (figures.written > 0 && seconds >= 1.0) {
        figures.per_second = static_cast<double>(figures.written) / seconds;
        // Example: 5000 lines in 2 seconds gives 2500 per second; with a quantity of 20000, 15000
        // remain, so 6 seconds are left.
        figures.seconds_left =
            static_cast<double>(figures.quantity - figures.written) / figures.per_second;
    }
    return figures;
}

const run::RunReport& BackgroundRun::finish(const RunServices& services) {
    if (report_) return *report_;
    // Joining before the read makes outcome_ complete here; a run that never got a thread has
    // nothing to join.
    if (thread_.joinable()) thread_.join();
    const std::int64_t replaced = job_.registration ? job_.registration->replaced() : 0;
    report_ = report_run_end(record_, outcome_, replaced, services);
    return *report_;
}

}  // namespace marvanel
