// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>

#include "run/run_generation.h"

namespace marvanel::testing {

/// The generate action with its three steps on this thread; Failed when it was refused.
inline RunEnd run_here(RunEnvironment& env, const std::stop_token& stop = {}) {
    std::optional<PreparedRun> run = prepare_run(env);
    if (!run) return RunEnd::Failed;
    std::atomic<std::int64_t> written{0};
    const RunOutcome outcome = generate_run(run->job, stop, written);
    return report_run_end(run->record, outcome, env);
}

}  // namespace marvanel::testing
