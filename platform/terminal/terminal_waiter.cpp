// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/terminal_waiter.h"

#include <poll.h>

#include "platform/device_system.h"
#include "platform/stop_signals.h"

namespace platform::terminal {

// Keeps a reference to the device system, so that object must outlive the waiter. start_ is the
// zero point of nowMs, so every deadline passed to waitUntil is measured from construction.
TerminalWaiter::TerminalWaiter(DeviceSystem& devices)
    : devices_(devices), start_(std::chrono::steady_clock::now()) {}

TerminalWaiter::~TerminalWaiter() = default;

// Counts milliseconds on the steady clock, which never runs backwards. Deadlines stay valid even
// if the wall clock is changed.
std::uint64_t TerminalWaiter::nowMs() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start_)
                                          .count());
}

bool TerminalWaiter::quitRequested() const {
    // stopSignalReceived gives the number of the stop signal, or 0, so any non-zero value means
    // quit.
    return stopSignalReceived() != 0;
}

int TerminalWaiter::quitSignal() const {
    return stopSignalReceived();
}

void TerminalWaiter::waitUntil(std::uint64_t deadlineMs) {
    std::uint64_t now = nowMs();
    // Returns before computing deadlineMs - now. On unsigned values a past deadline would wrap to
    // a huge timeout. A pending stop signal also skips the sleep.
    if (now >= deadlineMs || quitRequested()) return;
    pollfd fds[2] = {{StopSignalHandlers::wakeFd(), POLLIN, 0}, {devices_.eventFd(), POLLIN, 0}};
    int timeout = static_cast<int>(deadlineMs - now);
    // Sleeps on two descriptors at once. A stop signal or a device event ends the wait before the
    // timeout.
    int ready = ::poll(fds, 2, timeout);
    if (ready <= 0) return;  // time is up, or a signal interrupted the wait
    // Checks each descriptor on its own, because one poll can report both as ready.
    if (fds[0].revents & POLLIN) StopSignalHandlers::drainWake();
    // Device events are handled here, on the waiting thread, between deadlines.
    if (fds[1].revents & POLLIN) devices_.processEvents();
}

}  // namespace platform::terminal
