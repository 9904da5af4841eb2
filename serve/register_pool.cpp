// SPDX-License-Identifier: MIT
#include "serve/register_pool.h"

namespace marvanel::serve {

RegisterPool::RegisterPool(Opener open, std::size_t size)
    : open_(std::move(open)), size_(size == 0 ? 1 : size) {
    idle_.push_back(open_());
    opened_ = 1;
}

RegisterPool::Lease RegisterPool::borrow() {
    std::unique_lock lock(mutex_);
    // Wakes when a register is returned or when a failed open frees a slot below size_.
    returned_.wait(lock, [&] { return !idle_.empty() || opened_ < size_; });
    if (!idle_.empty()) {
        auto reg = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(reg));
    }
    // The slot is counted before unlocking, so other threads cannot open past size_ while this
    // open runs.
    ++opened_;
    lock.unlock();
    try {
        return Lease(*this, open_());
    } catch (...) {
        lock.lock();
        --opened_;
        returned_.notify_one();
        throw;
    }
}

void RegisterPool::give_back(std::unique_ptr<registry::Register> reg) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(reg));
    }
    // Notifying after the lock is released lets the woken borrower take the mutex at once.
    returned_.notify_one();
}

}  // namespace marvanel::serve
