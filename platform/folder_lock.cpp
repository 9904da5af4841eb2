// SPDX-License-Identifier: MIT
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/paths.h"

namespace marvanel::platform {

FolderLock::FolderLock(const std::string& target, bool wait) {
    // A lock on the folder's descriptor covers every file in it; O_DIRECTORY makes the open fail
    // when the folder part is not a directory.
    fd_.reset(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string locked = folder_of(target);
    if (!fd_.valid()) {
        locked = target + ".lock";
        // O_NOFOLLOW refuses a symbolic link at the lock file's name; the file is created when
        // absent and is not removed here.
        fd_.reset(::open(locked.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    }
    if (!fd_.valid()) {
        error_ = OsError{"lock", locked, errno};
        return;
    }
    int result;
    // A signal interrupting flock gives EINTR and is retried; with LOCK_NB a lock held elsewhere
    // fails at once.
    while ((result = ::flock(fd_.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 &&
           errno == EINTR) {
    }
    // On failure the descriptor stays open but holds no lock.
    if (result != 0) error_ = OsError{"flock", locked, errno};
}

}  // namespace marvanel::platform
