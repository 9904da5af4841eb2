// SPDX-License-Identifier: MIT
#include "run/run_job.h"

#include "core/code_lines.h"

namespace marvanel {

RunOutcome generate_run(RunJob& job, const std::stop_token& stop,
                        std::atomic<std::int64_t>& lines_written) {
    // Without an output every line would be made for nothing.
    if (open_output_sink(job.sink, stop)) {
        SecureRandom secure(job.secure_fill);
        const LineSources sources{job.settings.random_mode, job.exact, &secure};
        generate_codes(
            job.settings, sources, job.gate.get(),
            [&](std::string_view block, std::int32_t) {
                const BlockWritten written = write_block(job.sink, block, stop);
                lines_written.fetch_add(written.lines, std::memory_order_relaxed);
                return written.go_on;
            },
            stop);
    }
    job.gate.reset();  // its table can be large: give it back at once
    close_output_sink(job.sink);
    return RunOutcome{lines_written.load(), job.sink.failure};
}

}  // namespace marvanel
