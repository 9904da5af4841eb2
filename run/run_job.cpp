// SPDX-License-Identifier: MIT
#include "run/run_job.h"

#include <thread>

#include "core/code_lines.h"
#include "platform/tick_counter.h"
#include "run/block_queue.h"

namespace marvanel {
namespace {

// Blocks made ahead of the writer at the most: about 500 KB of default-layout lines.
constexpr std::size_t queue_blocks = 128;

// Writes the queued blocks in order until they run out, the output fails or a stop comes.
void write_blocks(BlockQueue& queue, OutputSink& sink, const std::stop_token& stop,
                  std::atomic<std::int64_t>& lines_written) {
    QueuedBlock block;
    while (!stop.stop_requested() && queue.pop(block)) {
        const BlockWritten written = write_block(sink, block.bytes, block.lines, stop);
        lines_written.fetch_add(written.lines, std::memory_order_relaxed);
        if (!written.go_on) break;
    }
    queue.halt();  // nothing more will be written: the makers stop
}

// The lines one after another, as the exact mode needs them, through the gate if any.
void make_in_order(RunJob& job, BlockQueue& queue, const std::stop_token& stop) {
    SecureRandom secure(job.secure_fill);
    const LineSources sources{job.settings.random_mode, job.exact, &secure};
    std::int64_t index = 0;
    QueuedBlock queued;
    generate_codes(
        job.settings, sources, job.gate.get(),
        [&](std::string_view block, std::int32_t lines) {
            queued.bytes.assign(block);
            queued.lines = lines;
            return queue.push(index++, queued);
        },
        stop);
}

// The blocks not taken yet by another maker, one at a time, from a secure source of its own:
// neither maker gets ahead of the other by more than a block.
void make_secure_blocks(const RunJob& job, std::atomic<std::int64_t>& next_index,
                        BlockQueue& queue, const std::stop_token& stop) {
    SecureRandom secure(job.secure_fill);
    const std::int32_t width = number_width(job.settings);
    QueuedBlock queued;
    while (!stop.stop_requested()) {
        const std::int64_t index = next_index.fetch_add(1, std::memory_order_relaxed);
        const BlockSpan span = block_span(index, job.settings.quantity);
        if (span.lines == 0) return;
        append_secure_block(queued.bytes, job.settings, span, width, secure);
        queued.lines = span.lines;
        if (!queue.push(index, queued)) return;
    }
}

}  // namespace

RunOutcome generate_run(RunJob& job, const std::stop_token& stop,
                        std::atomic<std::int64_t>& lines_written) {
    // Without an output every line would be made for nothing.
    if (open_output_sink(job.sink, stop)) {
        BlockQueue queue(queue_blocks);
        const std::stop_callback on_stop(stop, [&queue] { queue.halt(); });
        std::thread writer(
            [&] { write_blocks(queue, job.sink, stop, lines_written); });
        if (job.settings.random_mode == RandomMode::Secure && !job.gate) {
            // Secure lines do not depend on each other: two threads make the blocks.
            std::atomic<std::int64_t> next_index{0};
            std::thread second([&] { make_secure_blocks(job, next_index, queue, stop); });
            make_secure_blocks(job, next_index, queue, stop);
            second.join();
        } else {
            const platform::TickKeeper ticks;  // the exact source reads the tick per zone
            make_in_order(job, queue, stop);
        }
        queue.close();
        writer.join();
    }
    job.gate.reset();  // its table can be large: give it back at once
    close_output_sink(job.sink);
    return RunOutcome{lines_written.load(), job.sink.failure};
}

}  // namespace marvanel
