// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "run/run_environment.h"
#include "run/run_job.h"
#include "run/run_report.h"

namespace marvanel {

/// A run that passed its checks, with its output open: the job for the worker, and what
/// the caller keeps to report on it.
struct PreparedRun {
    RunJob job;
    RunRecord record;
};

/// Step 1, on the caller's thread: the in-progress text, the snapshot, the output form (the
/// controls' file format added to env.form), every check, the data folder and the output. A refused run shows why in the status line and makes nothing.
std::optional<PreparedRun> prepare_run(RunEnvironment& env);

}  // namespace marvanel
