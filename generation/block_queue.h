// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/text.h"

namespace marvanel {

/// One block of whole lines on its way to the output.
struct QueuedBlock {
    Text bytes;
    std::int32_t lines = 0;
    std::vector<std::uint64_t> hashes;  // the lines' register hashes, when the run registers
};

/// Blocks on their way from the threads that make them to the one that writes them, handed
/// over in the order of their index and at most `capacity` ahead of the writer, so memory
/// stays flat whatever the quantity. Buffers go round: each hand-over swaps one back.
class BlockQueue {
  public:
    /// `capacity` is at least 32.
    explicit BlockQueue(std::size_t capacity) : slots_(capacity) {}

    /// Waits until block `index` fits, then swaps it in; `block` comes back holding an
    /// empty buffer to reuse. False when the queue was halted.
    bool push(std::int64_t index, QueuedBlock& block);

    /// Waits for the next block in order and swaps it out into `block`; false when no more
    /// will come: all were taken after close(), or the queue was halted.
    bool pop(QueuedBlock& block);

    /// Every block has been pushed.
    void close();

    /// Ends every wait on both sides; blocks not taken yet are dropped.
    void halt();

  private:
    struct Slot {
        QueuedBlock block;
        bool full = false;
    };

    // Each side sleeps until there is a batch of work, not one block, so the threads switch
    // a few times per batch instead of twice per block.
    static constexpr std::size_t wake_batch = 32;

    bool writer_may_take() const;

    std::mutex mutex_;
    std::condition_variable writer_wakes_;
    std::condition_variable makers_wake_;
    std::vector<Slot> slots_;
    std::int64_t next_ = 0;  // the index the writer takes next
    std::size_t full_ = 0;   // slots holding a block
    int writer_waiting_ = 0;
    int makers_waiting_ = 0;
    bool draining_ = false;  // the writer takes what is there before it sleeps again
    bool closed_ = false;
    bool halted_ = false;
};

}  // namespace marvanel
