// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct udev;

namespace platform::linux_backend {

// What an opened node turned out to be, compared with the device the last listing found under
// its path.
enum class NodeCheck {
    Same,         // the device the listing found
    NotListed,    // the last listing found nothing under this path
    NotADevice,   // the node is not a character device
    Gone,         // no device answers to the node's number any more
    OtherDevice,  // another device (another identity or serial) now has the node
};

// Compares the device behind a node, known by its device number, with the parent identifier
// the listing recorded. `listed` is empty when the listing found nothing under the path.
// Reads sysfs directly, and only what the comparison needs: the device number's link, the
// device's subsystem and, for a USB disk, its USB device's vendor, product and serial.
NodeCheck checkNode(udev* context, mode_t mode, dev_t number,
                    const std::optional<std::string>& listed);

}  // namespace platform::linux_backend
