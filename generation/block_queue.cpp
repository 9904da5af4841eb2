// SPDX-License-Identifier: MIT
#include "generation/block_queue.h"

#include <utility>

namespace marvanel {

bool BlockQueue::writer_may_take() const {
    const bool next_is_full = slots_[static_cast<std::size_t>(next_) % slots_.size()].full;
    // The writer may go on when the queue is halted (to return false), when it is closed and the
    // next slot is empty (no more blocks will come), or when the next block is there and the
    // writer is already draining, all blocks are in, or a batch of 32 is waiting.
    return halted_ || (closed_ && !next_is_full) ||
           (next_is_full && (draining_ || closed_ || full_ >= wake_batch));
}

bool BlockQueue::push(std::int64_t index, QueuedBlock& block) {
    const auto capacity = static_cast<std::int64_t>(slots_.size());
    std::unique_lock lock(mutex_);
    ++makers_waiting_;
    // A block goes in only once its slot, index modulo capacity, is no longer held for an earlier
    // index: with capacity 64 and next_ 10, index 73 goes in, but 74 waits until block 10 leaves
    // slot 10.
    makers_wake_.wait(lock, [&] { return halted_ || index < next_ + capacity; });
    --makers_waiting_;
    if (halted_) return false;
    Slot& slot = slots_[static_cast<std::size_t>(index % capacity)];
    std::swap(slot.block, block);
    slot.full = true;
    ++full_;
    // The buffer swapped out is cleared rather than replaced, so the maker can reuse its storage.
    block.bytes.clear();
    block.lines = 0;
    block.hashes.clear();
    // The writer is woken only when it would take something, not once for every block.
    if (writer_waiting_ > 0 && writer_may_take()) writer_wakes_.notify_one();
    return true;
}

bool BlockQueue::pop(QueuedBlock& block) {
    std::unique_lock lock(mutex_);
    while (!writer_may_take()) {
        // Before sleeping, let the makers fill what has been freed, or none may come.
        draining_ = false;
        if (makers_waiting_ > 0) makers_wake_.notify_all();
        ++writer_waiting_;
        writer_wakes_.wait(lock);
        --writer_waiting_;
    }
    Slot& slot = slots_[static_cast<std::size_t>(next_) % slots_.size()];
    // This is reached after a halt, or after close() with the next slot empty; either way there is
    // no block to hand out.
    if (halted_ || !slot.full) return false;
    // Once it has taken a block, the writer keeps taking full slots without waiting for another
    // batch, until it meets an empty one.
    draining_ = true;
    std::swap(slot.block, block);
    slot.full = false;
    --full_;
    ++next_;
    // Makers are woken each time next_ reaches a multiple of 32, not for every slot freed.
    if (makers_waiting_ > 0 && next_ % static_cast<std::int64_t>(wake_batch) == 0) {
        makers_wake_.notify_all();
    }
    return true;
}

void BlockQueue::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    writer_wakes_.notify_all();
}

void BlockQueue::halt() {
    {
        const std::lock_guard lock(mutex_);
        halted_ = true;
    }
    writer_wakes_.notify_all();
    makers_wake_.notify_all();
}

}  // namespace marvanel
