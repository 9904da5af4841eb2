// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "registry/register.h"

namespace marvanel::serve {

/// Up to `size` open registers shared by the service's threads, each used by one thread at a
/// time: one for a SQLite file, whose writes go one at a time anyway; several for a server.
class RegisterPool {
  public:
    using Opener = std::function<std::unique_ptr<registry::Register>()>;

    /// Opens the first register at once, so a register that cannot be used stops the start.
    RegisterPool(Opener open, std::size_t size);

    /// A register lent to the caller until it goes out of scope.
    class Lease {
      public:
        Lease(RegisterPool& pool, std::unique_ptr<registry::Register> reg)
            : pool_(pool), reg_(std::move(reg)) {}
        ~Lease() { pool_.give_back(std::move(reg_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        registry::Register& operator*() { return *reg_; }
        registry::Register* operator->() { return reg_.get(); }

      private:
        RegisterPool& pool_;
        std::unique_ptr<registry::Register> reg_;
    };

    /// Waits for a free register, opening another while fewer than `size` are open. Throws
    /// RegisterError when a new one cannot be opened.
    Lease borrow();

  private:
    void give_back(std::unique_ptr<registry::Register> reg);

    Opener open_;
    std::size_t size_;
    std::size_t opened_ = 0;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<registry::Register>> idle_;
};

}  // namespace marvanel::serve
