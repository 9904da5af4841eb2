// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/text.h"
#include "platform/local_clock.h"
#include "registry/register.h"
#include "run/output_sink.h"
#include "run/run_environment.h"

namespace marvanel {

/// How a run ended.
enum class RunEnd { Completed, Stopped, Failed };

/// What the worker of a run hands back once it has finished.
struct RunOutcome {
    std::int64_t lines_written = 0;
    std::optional<RunFailure> failure;
    std::optional<registry::RegisterError> register_failure;  // how the register failed the run
    int sheets = 0;  // worksheets of an Excel output; 0 for other outputs
};

/// What the caller keeps of a run while it generates.
struct RunRecord {
    Text quantity_text;
    std::int64_t quantity = 0;
    std::string output_path;
    platform::ClockReading started_at;
    std::int64_t batch = 0;  // the run's batch in the register; 0 when it registers nothing
};

/// The largest finished file handed to the desktop: a bigger one would tie it up.
inline constexpr std::uint64_t desktop_open_limit = 10 * 1024 * 1024;

/// Notes the end time and reports in the status line: a failure, a run stopped short of
/// its quantity (incomplete) with the lines really written, or the completed run, whose
/// file is then handed to the desktop when it is at most desktop_open_limit bytes. The
/// status names the file and says when the desktop could not or was not asked to open it.
RunEnd report_run_end(const RunRecord& record, const RunOutcome& outcome, RunEnvironment& env);

}  // namespace marvanel
