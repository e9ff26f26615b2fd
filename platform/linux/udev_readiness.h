// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace platform::linux_backend {

// Whether udev has finished setting up a device node. udev applies its rules to a new node
// (owner, mode, the ACL of the active session's user), then records the device in its database
// and only then tells its listeners; a node it has not finished may still refuse the user who
// is about to get access, so it counts as not there yet. The test is libudev's
// (udev_device_get_is_initialized): the database holds an entry "c<major>:<minor>" for each
// device node udev processed. Without a udev daemon nothing sets nodes up, and every node is
// ready as the kernel made it.
class UdevReadiness {
  public:
    // `databasePath`: udev's database folder (/run/udev/data); empty when no udev daemon runs.
    explicit UdevReadiness(std::string databasePath = {})
        : databasePath_(std::move(databasePath)) {}

    // Whether the device at `syspath` (/sys/devices/...) may be used: udev has processed it, or
    // no udev daemon runs. False when its device number cannot be read (it has gone).
    bool ready(const std::string& syspath) const;

  private:
    std::string databasePath_;
};

}  // namespace platform::linux_backend
