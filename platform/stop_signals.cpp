#include "platform/stop_signals.h"

#include <pthread.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t heldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&set, signal);
    return set;
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
    sigset_t held = heldSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() {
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
