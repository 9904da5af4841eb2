// SPDX-License-Identifier: MIT
#include "run/background_run.h"

namespace marvanel {

BackgroundRun::BackgroundRun(PreparedRun run, RunEnvironment env)
    : run_(std::move(run)), env_(std::move(env)) {
    thread_ = std::thread([this] { generate_run(run_, env_, progress_); });
}

BackgroundRun::~BackgroundRun() {
    request_stop();
    if (thread_.joinable()) thread_.join();
}

void BackgroundRun::finish() {
    if (finished_) return;
    if (thread_.joinable()) thread_.join();
    finished_ = true;
    finish_run(run_, env_, progress_);
}

}  // namespace marvanel
