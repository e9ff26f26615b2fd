// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <signal.h>

#include <string>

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

// The rule every device system applies before it sends a request: hold the signals back
// first, then read the stop. A stop whose handler ran before the hold is seen here and the
// request is not sent; a signal that comes later waits for the hold to end, after the
// request. Read the other way round, a signal between the read and the hold would be handled
// before the request and the request sent all the same.
class RequestGate {
  public:
    RequestGate();
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // The signal that asked the run to stop before the hold began, or 0: send the request.
    int stopSignal() const { return stop_; }

  private:
    SignalsHeld held_;  // before stop_: the hold begins before the stop is read
    int stop_;
};

// The signal that asked the run to stop (SIGINT, SIGTERM), or 0. Once set, no further request
// is sent to a device: the operation under way fails and closes its device, and the run ends.
int stopSignalReceived();
// Safe to call from a signal handler.
void noteStopSignal(int signal);
void clearStopSignal();

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string stopSignalName(int signal);

// The line a device system writes, once per open device, when a stop refused a request:
// "quill-pcisp: NODE: interrupted (SIGINT): request not sent".
std::string describeStoppedRequest(const std::string& node, int signal);

// For the rest of the process, SIGHUP (the terminal closed) and SIGPIPE (the reader of an
// output went away) are ignored: writes to such an output fail and print nothing.
void ignoreHangUps();

// While one lives, SIGINT and SIGTERM are handled: the handler notes the stop and makes
// wakeFd() readable, so a loop waiting in poll() wakes at once. Any number may live at a time,
// on any thread: the first installs the handlers (and forgets an earlier stop), the last puts
// the default actions back.
class StopSignalHandlers {
  public:
    StopSignalHandlers();
    ~StopSignalHandlers();
    StopSignalHandlers(const StopSignalHandlers&) = delete;
    StopSignalHandlers& operator=(const StopSignalHandlers&) = delete;

    // Readable once a stop signal came (non-blocking; -1 when no pipe could be made).
    static int wakeFd();
    // Reads what is waiting on wakeFd().
    static void drainWake();
};

}  // namespace platform
