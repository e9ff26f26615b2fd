// SPDX-License-Identifier: Apache-2.0
#include "platform/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

// The last stop signal noted, 0 for none. It is lock-free so that the handler can store it.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The handler notes the signal; the wake-up pipe makes poll() return at once.
int gWakeFds[2] = {-1, -1};
// Guards gInstalled and the installing and restoring of the handlers.
std::mutex gInstallMutex;
// The number of StopSignalHandlers alive.
int gInstalled = 0;

// Every signal, less those a fault of the thread raises.
sigset_t heldSignals() {
    sigset_t set;
    sigfillset(&set);
    // Raised by a fault of this thread: held back, they would end the process all the same.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, signal);
    return set;
}

// The pipe is non-blocking, so a write into a full pipe fails at once instead of blocking in the
// handler; the reader is already woken then.
void OnStopSignal(int signal) {
    noteStopSignal(signal);
    if (gWakeFds[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] auto n = ::write(gWakeFds[1], &byte, 1);
    }
}

}  // namespace

// The earlier mask is kept, so the destructor puts back exactly what was there and holds can nest.
SignalsHeld::SignalsHeld() {
    sigset_t held = heldSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

RequestGate::RequestGate() : stop_(stopSignalReceived()) {}

int stopSignalReceived() {
    return gStopSignal.load();
}

void noteStopSignal(int signal) {
    gStopSignal.store(signal);
}

void clearStopSignal() {
    gStopSignal.store(0);
}

std::string stopSignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            // Example: 3 gives "signal 3".
            return "signal " + std::to_string(signal);
    }
}

std::string describeStoppedRequest(const std::string& node, int signal) {
    return "quill-pcisp: " + node + ": interrupted (" + stopSignalName(signal) +
           "): request not sent";
}

// Process-wide, not tied to any StopSignalHandlers.
void ignoreHangUps() {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
}

StopSignalHandlers::StopSignalHandlers() {
    std::lock_guard lock(gInstallMutex);
    // Only the first living instance installs; later ones only count.
    if (gInstalled++ != 0) return;
    // Forgets a stop noted while an earlier set of handlers lived.
    clearStopSignal();
    // Non-blocking: with several waiters, another one may have drained it first.
    if (gWakeFds[0] < 0 && ::pipe2(gWakeFds, O_NONBLOCK | O_CLOEXEC) != 0)
        gWakeFds[0] = gWakeFds[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // sa_flags stays zero, so SA_RESTART is not set.
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

StopSignalHandlers::~StopSignalHandlers() {
    std::lock_guard lock(gInstallMutex);
    // Only the last instance restores the defaults; the pipe stays open.
    if (--gInstalled != 0) return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

int StopSignalHandlers::wakeFd() {
    return gWakeFds[0];
}

void StopSignalHandlers::drainWake() {
    if (gWakeFds[0] < 0) return;
    char buffer[16];
    // Reads until the non-blocking pipe is empty and read fails.
    while (::read(gWakeFds[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace platform
