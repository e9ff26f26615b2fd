// SPDX-License-Identifier: Apache-2.0
// The USB port of each disk on real sysfs data, and a line's view of one port over the Linux
// device system.
#include <gtest/gtest.h>
#include <poll.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/wait_helpers.h"
#include "platform/terminal/port_hub.h"
#include "platform/terminal/port_view.h"

namespace linux_testing {
namespace {

using platform::DeviceEvent;

// Generous bound on the wait for an event umockdev has already sent.
constexpr int kEventBoundMs = 5000;

// Node -> port, as a listing gives them.
std::map<std::string, std::optional<std::string>> PortsOf(platform::DeviceSystem& devices) {
    std::map<std::string, std::optional<std::string>> ports;
    auto set = devices.presentDiskInterfaces();
    if (!set) return ports;
    for (std::size_t i = 0; set->exists(i); ++i)
        ports[set->interfacePath(i).value_or("?")] = set->port(i);
    return ports;
}

// Two products behind one hub and a foreign stick beside them, and a SATA disk.
struct HubBench {
    HubBench() {
        bed.addUsbHub("1-1");
        first =
            bed.addUsbDisk(Usb("6e39", "7c15", "QP2612000001", "usb-storage", "0", 241), "1-1.2");
        second =
            bed.addUsbDisk(Usb("4d7b", "1b40", "QP2612000002", "usb-storage", "0", 242), "1-1.3");
        stick = bed.addUsbDisk(Usb("0781", "5567", "4C530001", "usb-storage", "0", 243), "1-1.4");
        sata = bed.addSataDisk(244);
    }

    MockTestbed bed;
    MockDisk first, second, stick, sata;
};

// Each disk is on the port of its own USB device (not the hub's it hangs on); a disk with no
// USB device above it has no port.
TEST(PortsOnSysfs, EachDiskIsOnItsOwnUsbDevicesPort) {
    HubBench b;
    LinuxDialog harness;
    std::map<std::string, std::optional<std::string>> expected{
        {b.first.devnode, "1-1.2"},
        {b.second.devnode, "1-1.3"},
        {b.stick.devnode, "1-1.4"},
        {b.sata.devnode, std::nullopt},
    };
    EXPECT_EQ(PortsOf(harness.devices), expected);
    EXPECT_TRUE(harness.opened.empty());
}

// Through the hub, each port's view lists and opens only its own disk and hears only its own
// changes; a product that leaves and comes back on its port with another identity and another
// node is still that port's.
TEST(PortsOnSysfs, AViewShowsItsPortOnlyAcrossAReEnumeration) {
    HubBench b;
    LinuxDialog harness;
    platform::terminal::PortHub hub(harness.devices);
    platform::terminal::PortView firstView(hub, "1-1.2"), secondView(hub, "1-1.3");
    std::vector<DeviceEvent> firstEvents, secondEvents;
    firstView.setListener([&](DeviceEvent event) { firstEvents.push_back(event); });
    secondView.setListener([&](DeviceEvent event) { secondEvents.push_back(event); });

    EXPECT_EQ(hub.ports(), (std::vector<std::string>{"1-1.2", "1-1.3", "1-1.4"}));
    using Ports = std::map<std::string, std::optional<std::string>>;
    EXPECT_EQ(PortsOf(firstView), (Ports{{b.first.devnode, "1-1.2"}}));
    EXPECT_EQ(PortsOf(secondView), (Ports{{b.second.devnode, "1-1.3"}}));
    EXPECT_FALSE(firstView.open(b.second.devnode).valid()) << "another port's node";
    EXPECT_FALSE(firstView.open(b.stick.devnode).valid());
    EXPECT_TRUE(harness.opened.empty()) << "nothing opened for another port";
    EXPECT_TRUE(firstView.open(b.first.devnode).valid());

    // The product restarts: its node goes away, then a USB device with the identity of its
    // other code and a new node arrives on the same port. The hub hears each change as it
    // comes, as the line's loop does.
    int fd = hub.eventFd();
    ASSERT_GE(fd, 0);
    auto drain = [&] {
        if (!readable(fd, kEventBoundMs)) return false;
        do hub.processEvents();
        while (readable(fd, 0));
        return true;
    };
    b.bed.remove(b.first);
    ASSERT_TRUE(drain());
    EXPECT_EQ(firstEvents, std::vector<DeviceEvent>{DeviceEvent::Removal});
    EXPECT_EQ(PortsOf(firstView), Ports{});
    MockDisk back =
        b.bed.addUsbDisk(Usb("6e39", "7c15", "00000000EF32QP01", "usb-storage", "0", 245), "1-1.2");
    ASSERT_TRUE(drain());

    EXPECT_EQ(firstEvents, (std::vector<DeviceEvent>{DeviceEvent::Removal, DeviceEvent::Arrival}));
    EXPECT_TRUE(secondEvents.empty()) << "the other port heard nothing";
    EXPECT_EQ(hub.ports(), (std::vector<std::string>{"1-1.2", "1-1.3", "1-1.4"}));
    EXPECT_EQ(PortsOf(firstView), (Ports{{back.devnode, "1-1.2"}}));
    auto disks = firstView.presentDiskInterfaces();
    ASSERT_TRUE(disks && disks->exists(0));
    EXPECT_EQ(disks->parentDeviceId(0), "USB\\VID_6E39&PID_7C15\\00000000EF32QP01");
    EXPECT_EQ(PortsOf(secondView), (Ports{{b.second.devnode, "1-1.3"}}));
    EXPECT_TRUE(firstView.open(back.devnode).valid());
    EXPECT_TRUE(harness.diagnostics.empty());
}

}  // namespace
}  // namespace linux_testing
