// SPDX-License-Identifier: MIT
#pragma once

#include <variant>

#include "generation/run_environment.h"
#include "generation/run_job.h"
#include "generation/run_report.h"
#include "generation/run_request.h"

namespace marvanel {

/// A run that passed its checks, with its output open: the job for the worker, and what
/// the caller keeps to report on it.
struct PreparedRun {
    RunJob job;
    RunRecord record;
};

/// Step 1, on the caller's thread: every check, the register, the data folder and the
/// output. A refused run makes nothing; its report says why.
std::variant<PreparedRun, run::RunReport> prepare_run(const run::RunRequest& request,
                                                      const RunEnvironment& env);

}  // namespace marvanel
