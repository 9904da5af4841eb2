// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "batch/batch_options.h"
#include "core/random_source.h"
#include "platform/app_folders.h"
#include "run/run_environment.h"

namespace marvanel::batch {

/// Exit statuses of a batch run.
inline constexpr int exit_done = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

/// What a batch run works with besides its options; tests replace the services.
struct BatchContext {
    platform::AppFolders folders;  // where set.ini and data/ are
    RandomSource& random;          // the process's one exact source
    RunServices services;          // the OS services of the run
    int err_fd = 2;                // where progress and errors go
    bool err_is_terminal = false;
};

/// One run without a window: settings from set.ini (never written), the options on top,
/// then the window's three steps. Returns the exit status.
int run_batch(const BatchOptions& options, BatchContext& context);

/// The whole command line: parses it, runs, and returns the exit status.
int main(int argc, const char* const* argv, const std::string& version);

}  // namespace marvanel::batch
