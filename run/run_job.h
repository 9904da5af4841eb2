// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "core/generation_settings.h"
#include "core/line_gate.h"
#include "core/random_source.h"
#include "core/secure_random.h"
#include "run/output_sink.h"
#include "run/run_report.h"

namespace marvanel {

/// All the worker thread of a run gets: the settings snapshot, the random sources, where
/// the lines go and the gate they pass. It touches nothing else.
struct RunJob {
    GenerationSettings settings;
    RandomSource* exact = nullptr;  // the process's exact source, the worker's during the run
    SecureFill secure_fill = nullptr;
    OutputSink sink;
    std::unique_ptr<LineGate> gate;  // none when lines are distinct by construction
};

/// Generates the job's lines into its sink until done, failed or `stop` is requested, whole
/// lines only, counting them into `lines_written` as they land; closes the sink. On any
/// thread.
RunOutcome generate_run(RunJob& job, const std::stop_token& stop,
                        std::atomic<std::int64_t>& lines_written);

}  // namespace marvanel
