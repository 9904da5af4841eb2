// SPDX-License-Identifier: MIT
#include "generation/run_job.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/code_lines.h"
#include "generation/block_queue.h"

namespace marvanel {
namespace {

// Blocks made ahead of the writer at the most: about 500 KB of default-layout lines.
constexpr std::size_t queue_blocks = 128;

// Takes the queued blocks in order, lets them through the run's gate or claims them in the
// register, and only then writes them. Blocks are gathered into a chunk only for a claim:
// the first chunks are small, so a short run shows progress soon; later ones are large, as
// a claim costs far less per code in bulk. Blocks are moved, never copied; written ones go
// back to the queue as the buffers the makers fill next.
class ChunkWriter {
  public:
    ChunkWriter(RunJob& job, const std::stop_token& stop, std::atomic<std::int64_t>& written,
                std::optional<registry::RegisterError>& failure)
        : job_(job), stop_(stop), written_(written), failure_(failure) {
        if (!job.registration) limit_ = 1;
    }

    void run(BlockQueue& queue) {
        QueuedBlock block;
        bool go_on = true;
        while (go_on && !stop_.stop_requested() && queue.pop(block)) {
            lines_ += block.lines;
            bytes_ += block.bytes.size();
            chunk_.push_back(std::move(block));
            block = spare();
            if (lines_ >= limit_ || bytes_ >= most_bytes_per_claim) {
                if (job_.registration) limit_ = std::min(limit_ * 4, most_lines_per_claim);
                go_on = flush();
            }
        }
        if (go_on) flush();
        queue.halt();  // nothing more will be written: the makers stop
    }

  private:
    // Lets through, claims and writes what is gathered; a stopped run drops it.
    bool flush() {
        if (chunk_.empty()) return true;
        if (!let_through()) return false;
        bool go_on = true;
        for (QueuedBlock& block : chunk_) {
            if (go_on) {
                const BlockWritten written = write_block(job_.sink, block.bytes, block.lines, stop_);
                written_.fetch_add(written.lines, std::memory_order_relaxed);
                go_on = written.go_on;
            }
            block.bytes.clear();
            block.lines = 0;
            block.hashes.clear();
            spares_.push_back(std::move(block));
        }
        chunk_.clear();
        lines_ = 0;
        bytes_ = 0;
        return go_on;
    }

    bool let_through() {
        if (stop_.stop_requested()) return false;
        if (job_.gate) {
            for (QueuedBlock& block : chunk_) {
                if (!job_.gate->settle(block.bytes, block.lines, redraw_, stop_)) return false;
            }
        }
        if (!job_.registration) return true;
        try {
            return job_.registration->claim(chunk_, stop_);
        } catch (const registry::RegisterError& error) {
            failure_ = error;
            return false;
        }
    }

    QueuedBlock spare() {
        if (spares_.empty()) return {};
        QueuedBlock block = std::move(spares_.back());
        spares_.pop_back();
        return block;
    }

    RunJob& job_;
    const std::stop_token& stop_;
    std::atomic<std::int64_t>& written_;
    std::optional<registry::RegisterError>& failure_;
    SecureRandom secure_{job_.secure_fill};
    // A line the gate turns back is drawn again from the secure source, as in every mode.
    const LineRedraw redraw_ = [this](Text& out) {
        out += build_secure_line(job_.settings, 1, number_width(job_.settings), secure_);
    };
    std::vector<QueuedBlock> chunk_;
    std::vector<QueuedBlock> spares_;  // written blocks whose buffers are used again
    std::int32_t lines_ = 0;
    std::size_t bytes_ = 0;
    std::int32_t limit_ = 1000;
};

registry::Outcome register_outcome(const RunOutcome& outcome, std::int64_t quantity) {
    if (outcome.failure || outcome.register_failure) return registry::Outcome::Failed;
    return outcome.lines_written < quantity ? registry::Outcome::Stopped
                                            : registry::Outcome::Complete;
}

// The lines one after another, as the exact mode needs them. Each block's bytes go into
// the queue as they are, and the buffer they leave behind is filled next.
void make_in_order(RunJob& job, BlockQueue& queue, const std::stop_token& stop) {
    SecureRandom secure(job.secure_fill);
    const LineSources sources{job.settings.random_mode, job.exact, &secure};
    std::int64_t index = 0;
    QueuedBlock queued;
    generate_codes(
        job.settings, sources, nullptr,
        [&](Text& block, std::int32_t lines) {
            queued.bytes.swap(block);
            queued.lines = lines;
            if (job.registration) {
                job.registration->hash_block(queued.bytes, lines, queued.hashes);
            }
            const bool pushed = queue.push(index++, queued);
            block.swap(queued.bytes);
            return pushed;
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
    if (job.settings.random_mode == RandomMode::Secure) {
        // Secure lines do not depend on each other: two threads make and hash the blocks,
        // and the writer lets them through the gate in order.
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
                ChunkWriter(job, stop, lines_written, outcome.register_failure).run(queue);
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
