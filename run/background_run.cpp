// SPDX-License-Identifier: MIT
#include "run/background_run.h"

namespace marvanel {

BackgroundRun::BackgroundRun(PreparedRun run, RunEnvironment env)
    : run_(std::move(run)), env_(std::move(env)) {
    // The lambda reads run_, env_ and progress_, which are declared before thread_ and so are
    // built before the thread starts.
    thread_ = std::thread([this] { generate_run(run_, env_, progress_); });
}

BackgroundRun::~BackgroundRun() {
    // Stopping first makes the join wait only for the block being written, not the whole quantity;
    // nothing is reported here, since finish_run is not called.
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
        // For example, 3000 of 10000 lines after 2 seconds gives 1500 per second and about 4.67
        // seconds left.
        figures.seconds_left =
            static_cast<double>(figures.quantity - figures.written) / figures.per_second;
    }
    return figures;
}

RunEnd BackgroundRun::finish() {
    // A later call returns the first result without joining or finishing the run again.
    if (end_) return *end_;
    if (thread_.joinable()) thread_.join();
    end_ = finish_run(run_, env_, progress_);
    return *end_;
}

}  // namespace marvanel
