// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/hotplug_monitor.h"

#include <libudev.h>

#include <string_view>

namespace platform::linux_backend {

std::unique_ptr<HotplugMonitor> HotplugMonitor::create(udev* context, EventSource source) {
    if (context == nullptr) return nullptr;
    UdevMonitorPtr monitor(
        udev_monitor_new_from_netlink(context, source == EventSource::Udev ? "udev" : "kernel"));
    // Only the sg node: it is what discovery lists and opens. A disk also comes and goes as a
    // block device, but announcing that too would make one plug-in two device changes, and a
    // second change that lands between the checks and the automatic start of the next update
    // stage judges the device again and cancels that start.
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "scsi_generic", nullptr) <
            0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        return nullptr;
    }
    return std::unique_ptr<HotplugMonitor>(new HotplugMonitor(std::move(monitor)));
}

int HotplugMonitor::fd() const {
    return udev_monitor_get_fd(monitor_.get());
}

void HotplugMonitor::drain(const std::function<void(DeviceEvent)>& report, const Seen& seen) {
    drainChanges(
        [&report](DeviceEvent event, const std::string&, const std::string&) {
            if (report) report(event);
        },
        seen);
}

void HotplugMonitor::drainChanges(const ChangeReport& report, const Seen& seen) {
    // The monitor's socket does not block: a null device means nothing more is waiting.
    while (UdevDevicePtr device{udev_monitor_receive_device(monitor_.get())}) {
        if (const char* name = udev_device_get_sysname(device.get()); name && seen) seen(name);
        const char* action = udev_device_get_action(device.get());
        if (action == nullptr || !report) continue;
        std::string_view name(action);
        DeviceEvent event;
        if (name == "add") {
            event = DeviceEvent::Arrival;
        } else if (name == "remove") {
            event = DeviceEvent::Removal;
        } else {
            continue;
        }
        const char* node = udev_device_get_devnode(device.get());
        const char* syspath = udev_device_get_syspath(device.get());
        report(event, node ? node : "", syspath ? syspath : "");
    }
}

}  // namespace platform::linux_backend
