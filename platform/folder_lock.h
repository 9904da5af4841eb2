// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/os_error.h"
#include "platform/unique_fd.h"

namespace marvanel::platform {

/// An exclusive lock for one read-modify-write of a file: on the file's folder, or where the
/// folder cannot be opened, on a lock file beside it. Held as long as the object lives.
class FolderLock {
  public:
    /// Waits for the lock, or with `wait` false takes it only when it is free.
    explicit FolderLock(const std::string& target, bool wait = true);
    /// Why the lock could not be had; empty while it is held.
    const Outcome& error() const { return error_; }

  private:
    UniqueFd fd_;  // closing it releases the lock
    Outcome error_;
};

}  // namespace marvanel::platform
