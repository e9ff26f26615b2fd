// SPDX-License-Identifier: Apache-2.0
#include "platform/stop_signals.h"

#include <pthread.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t heldSignals() {
    sigset_t set;
    sigfillset(&set);
    // Raised by a fault of this thread: held back, they would end the process all the same.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, signal);
    return set;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t held = heldSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int stopSignalReceived() {
    return gStopSignal.load();
}

void noteStopSignal(int signal) {
    gStopSignal.store(signal);
}

void clearStopSignal() {
    gStopSignal.store(0);
}

}  // namespace platform
