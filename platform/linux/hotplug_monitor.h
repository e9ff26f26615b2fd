// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device_system.h"
#include "platform/linux/udev_handles.h"

namespace platform::linux_backend {

// Where device events come from: the udev daemon once it has set up a device, or the kernel
// directly where no daemon runs (containers, minimal systems).
enum class EventSource { Udev, Kernel };

// Listens for SCSI generic nodes arriving and leaving: one event per disk and change.
class HotplugMonitor {
  public:
    // Null when the monitor cannot be set up.
    static std::unique_ptr<HotplugMonitor> create(udev* context, EventSource source);

    // Readable when events are waiting.
    int fd() const;
    // Reads every event that is waiting and reports adds and removals; other actions are
    // ignored. `seen` hears the name (such as "sg3") of every event's device, whatever its
    // action. Never blocks.
    using Seen = std::function<void(std::string_view name)>;
    void drain(const std::function<void(DeviceEvent)>& report, const Seen& seen = {});
    // As drain, with the node of each change and its device's path in sysfs (/sys/devices/...).
    using ChangeReport =
        std::function<void(DeviceEvent, const std::string& node, const std::string& syspath)>;
    void drainChanges(const ChangeReport& report, const Seen& seen = {});

  private:
    explicit HotplugMonitor(UdevMonitorPtr monitor) : monitor_(std::move(monitor)) {}

    UdevMonitorPtr monitor_;
};

}  // namespace platform::linux_backend
