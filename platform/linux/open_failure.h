// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "platform/device_failure.h"
#include "platform/linux/node_check.h"

namespace platform::linux_backend {

// One line for the terminal saying why a device node could not be opened, with what the user
// can do about it.
std::string describeOpenFailure(const std::string& path, int error);
FailureKind openFailureKind(int error);

// One line saying why an opened node is refused: it is no longer the device that was found
// under its path. Nothing is sent to it.
std::string describeRefusedNode(const std::string& path, NodeCheck check);
FailureKind refusedNodeKind(NodeCheck check);

}  // namespace platform::linux_backend
