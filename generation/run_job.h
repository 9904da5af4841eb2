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
#include "generation/output_sink.h"
#include "generation/run_registration.h"
#include "generation/run_report.h"

namespace marvanel {

/// All the worker thread of a run gets: the settings snapshot, the random sources, where
/// the lines go and the gate they pass. It touches nothing else.
struct RunJob {
    GenerationSettings settings;
    RandomSource* exact = nullptr;  // the process's exact source, the worker's during the run
    SecureFill secure_fill = nullptr;
    OutputSink sink;
    // Lets each block through in order, on the writer; none when lines are distinct by
    // construction or registered.
    std::unique_ptr<LineGate> gate;
    std::unique_ptr<RunRegistration> registration;  // none when the run registers nothing
};

/// Lines a registering run gathers before it claims them in one transaction: a large claim
/// costs far less per code, and memory stays bounded whatever the register's size.
inline constexpr std::int32_t most_lines_per_claim = 1 << 20;
inline constexpr std::size_t most_bytes_per_claim = 64u << 20;

/// Generates the job's lines into its sink until done, failed or `stop` is requested, whole
/// lines only, counting them into `lines_written` as they land; closes the sink. With a
/// registration, lines are claimed in the register before they are written, and the batch
/// is finished with the lines really written. On any thread.
RunOutcome generate_run(RunJob& job, const std::stop_token& stop,
                        std::atomic<std::int64_t>& lines_written);

/// The failure to report for the exception being handled: out of memory, a system error's
/// own reason, or "canceled" for anything else.
RunFailure failure_of_current_exception(const std::string& path);

}  // namespace marvanel
