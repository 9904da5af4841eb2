// SPDX-License-Identifier: MIT
#include "platform/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>

namespace marvanel::platform {

StopSignals::StopSignals() {
    sigset_t stop{};
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // signalfd only receives signals that are blocked, so they are blocked first; the mask that
    // was in force is kept for the destructor to put back.
    pthread_sigmask(SIG_BLOCK, &stop, &previous_);
    fd_.reset(::signalfd(-1, &stop, SFD_CLOEXEC));
}

StopSignals::~StopSignals() {
    fd_.reset();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int StopSignals::wait(int timeout_ms) {
    pollfd ready{fd_.get(), POLLIN, 0};
    // An fd that signalfd failed to make, a timeout or a poll error all read as no signal; each
    // call consumes at most one signal.
    if (!fd_.valid() || ::poll(&ready, 1, timeout_ms) <= 0) return 0;
    signalfd_siginfo info{};
    if (::read(fd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

void ignore_broken_pipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace marvanel::platform
