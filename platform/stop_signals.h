// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <signal.h>

namespace platform {

// Holds back, on this thread and while it lives, every signal that can be held back, apart from
// those a fault raises (SIGSEGV, SIGBUS, ...). A request to a device is made under it, so no
// signal interrupts the request: an interrupted SG_IO leaves the request running in the
// kernel, and one restarted after a handler (SA_RESTART) or after Ctrl-Z sends it a second
// time. A signal that came meanwhile, Ctrl-C for one, is delivered when the hold ends.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

// The signal that asked the run to stop (SIGINT, SIGTERM), or 0. Once set, no further request
// is sent to a device: the operation under way fails and closes its device, and the run ends.
int stopSignalReceived();
// Safe to call from a signal handler.
void noteStopSignal(int signal);
void clearStopSignal();

}  // namespace platform
