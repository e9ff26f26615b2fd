#pragma once

#include <signal.h>

namespace platform {

// Holds back, on this thread and while it lives, the signals a user sends from a terminal: the
// ones that stop the tool (Ctrl-C, Ctrl-\, kill, a closed terminal) and the job-control ones
// (Ctrl-Z). A request to a device is made under it, so none of them interrupts the request:
// an interrupted SG_IO leaves the request running in the kernel, and a restarted one sends it
// a second time. A signal that came meanwhile is delivered when the hold ends.
class StopSignalsHeld {
  public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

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
