// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "platform/device_failure.h"

namespace platform::linux_backend {

// One line for the terminal saying why a request did not complete, in words that tell an
// unplugged cable from a device that stopped answering. The log keeps its own lines.

// The SG_IO call itself failed with `error`.
std::string describeFailedCall(const std::string& path, int error);
// The call returned, but the host adapter or the driver reported an error.
std::string describeTransportStatus(const std::string& path, unsigned hostStatus,
                                    unsigned driverStatus);
// The kinds of the failures above.
FailureKind failedCallKind(int error);
FailureKind transportStatusKind(unsigned hostStatus, unsigned driverStatus);

// The request was not sent: the user asked the run to stop with `signal`.
std::string describeStopped(const std::string& path, int signal);
// The request was not sent: an earlier one on this connection was interrupted while the
// kernel had it, and what became of it is unknown.
std::string describeAfterInterruptedRequest(const std::string& path);

}  // namespace platform::linux_backend
