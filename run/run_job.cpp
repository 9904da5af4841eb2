// SPDX-License-Identifier: MIT
#include "run/run_job.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>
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

// Gathers the queued blocks of a registering run into chunks, claims each chunk in the
// register and only then writes it. The first chunks are small, so a short run shows
// progress soon; later ones are large, as a claim costs far less per code in bulk.
class ClaimedWriter {
  public:
    ClaimedWriter(RunJob& job, const std::stop_token& stop, std::atomic<std::int64_t>& written,
                  std::optional<registry::RegisterError>& failure)
        : job_(job), stop_(stop), written_(written), failure_(failure) {}

    void run(BlockQueue& queue) {
        QueuedBlock block;
        bool go_on = true;
        while (go_on && !stop_.stop_requested() && queue.pop(block)) {
            chunk_.append(block.bytes);
            lines_ += block.lines;
            hashes_.insert(hashes_.end(), block.hashes.begin(), block.hashes.end());
            if (lines_ >= limit_ || chunk_.size() >= most_bytes_per_claim) {
                limit_ = std::min(limit_ * 4, most_lines_per_claim);
                go_on = flush();
            }
        }
        if (go_on) flush();
        queue.halt();
    }

  private:
    // Claims and writes what is gathered; a stopped run drops it, claimed or not.
    bool flush() {
        if (lines_ == 0) return true;
        if (stop_.stop_requested()) return false;
        try {
            if (!job_.registration->claim(chunk_, lines_, hashes_, stop_)) return false;
        } catch (const registry::RegisterError& error) {
            failure_ = error;
            return false;
        }
        const BlockWritten written = write_block(job_.sink, chunk_, lines_, stop_);
        written_.fetch_add(written.lines, std::memory_order_relaxed);
        chunk_.clear();
        hashes_.clear();
        lines_ = 0;
        return written.go_on;
    }

    RunJob& job_;
    const std::stop_token& stop_;
    std::atomic<std::int64_t>& written_;
    std::optional<registry::RegisterError>& failure_;
    Text chunk_;
    std::vector<std::uint64_t> hashes_;  // made by the makers, one per line of the chunk
    std::int32_t lines_ = 0;
    std::int32_t limit_ = 1000;
};

registry::Outcome register_outcome(const RunOutcome& outcome, std::int64_t quantity) {
    if (outcome.failure || outcome.register_failure) return registry::Outcome::Failed;
    return outcome.lines_written < quantity ? registry::Outcome::Stopped
                                            : registry::Outcome::Complete;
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
            if (job.registration) {
                job.registration->hash_block(queued.bytes, lines, queued.hashes);
            }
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
        if (job.registration) {
            job.registration->hash_block(queued.bytes, span.lines, queued.hashes);
        }
        if (!queue.push(index, queued)) return;
    }
}

// The first failure a thread of the run threw; the others stop at their next block.
class ThrownFailure {
  public:
    void note(const std::string& path) {
        RunFailure failure = failure_of_current_exception(path);
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(failure);
    }
    std::optional<RunFailure> take() {
        std::lock_guard lock(mutex_);
        return std::move(failure_);
    }

  private:
    std::mutex mutex_;
    std::optional<RunFailure> failure_;
};

void make_blocks(RunJob& job, BlockQueue& queue, const std::stop_token& stop,
                 const std::function<void(const std::function<void()>&)>& guarded) {
    if (job.settings.random_mode == RandomMode::Secure && !job.gate) {
        // Secure lines do not depend on each other: two threads make the blocks.
        std::atomic<std::int64_t> next_index{0};
        const std::jthread second(
            [&] { guarded([&] { make_secure_blocks(job, next_index, queue, stop); }); });
        try {
            make_secure_blocks(job, next_index, queue, stop);
        } catch (...) {
            queue.halt();  // before the second maker is joined
            throw;
        }
    } else {
        const platform::TickKeeper ticks;  // the exact source reads the tick per zone
        make_in_order(job, queue, stop);
    }
}

}  // namespace

RunFailure failure_of_current_exception(const std::string& path) {
    int code = ECANCELED;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        code = ENOMEM;
    } catch (const std::system_error& error) {
        if (error.code().category() == std::generic_category() ||
            error.code().category() == std::system_category()) {
            code = error.code().value();
        }
    } catch (...) {
    }
    return RunFailure{FailedStep::WriteFile, platform::OsError{"generate", path, code}};
}

RunOutcome generate_run(RunJob& job, const std::stop_token& stop,
                        std::atomic<std::int64_t>& lines_written) {
    RunOutcome outcome;
    ThrownFailure thrown;
    // Without an output every line would be made for nothing.
    if (open_output_sink(job.sink, stop)) {
        BlockQueue queue(queue_blocks);
        const std::stop_callback on_stop(stop, [&queue] { queue.halt(); });
        // A thread that throws (out of memory, say) ends the run, never the program: the
        // others stop after their block, and the file keeps the whole lines written.
        const auto guarded = [&](const std::function<void()>& body) {
            try {
                body();
            } catch (...) {
                thrown.note(job.sink.path);
                queue.halt();
            }
        };
        std::jthread writer([&] {
            guarded([&] {
                if (job.registration) {
                    ClaimedWriter(job, stop, lines_written, outcome.register_failure).run(queue);
                } else {
                    write_blocks(queue, job.sink, stop, lines_written);
                }
            });
        });
        guarded([&] { make_blocks(job, queue, stop, guarded); });
        queue.close();
        writer.join();
    }
    job.gate.reset();  // its table can be large: give it back at once
    close_output_sink(job.sink);
    // A workbook reaches its file only at the close: when that fails, no row did.
    if (job.sink.rows_lost) lines_written.store(0);
    outcome.lines_written = lines_written.load();
    outcome.sheets = workbook_sheets(job.sink);
    outcome.failure = job.sink.failure ? job.sink.failure : thrown.take();
    if (job.registration) {
        try {
            job.registration->finish(register_outcome(outcome, job.settings.quantity),
                                     outcome.lines_written);
        } catch (const registry::RegisterError& error) {
            if (!outcome.register_failure) outcome.register_failure = error;
        }
    }
    return outcome;
}

}  // namespace marvanel
