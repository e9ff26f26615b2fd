// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/node_check.h"

#include <libudev.h>
#include <sys/stat.h>

#include "platform/linux/disk_identity.h"
#include "platform/linux/udev_handles.h"

namespace platform::linux_backend {

NodeCheck checkNode(udev* context, mode_t mode, dev_t number,
                    const std::optional<std::string>& listed) {
    if (!listed) return NodeCheck::NotListed;
    if (!S_ISCHR(mode)) return NodeCheck::NotADevice;
    UdevDevicePtr device(context ? udev_device_new_from_devnum(context, 'c', number) : nullptr);
    if (!device) return NodeCheck::Gone;
    const char* subsystem = udev_device_get_subsystem(device.get());
    if (subsystem == nullptr || std::string(subsystem) != "scsi_generic")
        return NodeCheck::OtherDevice;
    const char* syspath = udev_device_get_syspath(device.get());
    if (syspath == nullptr) return NodeCheck::Gone;
    auto identity = DiskIdentityReader().read(syspath);
    if (!identity) return NodeCheck::Gone;
    return identity->parentDeviceId == listed ? NodeCheck::Same : NodeCheck::OtherDevice;
}

}  // namespace platform::linux_backend
