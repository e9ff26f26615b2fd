// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <umockdev.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/sg_responder.h"
#include "res/resource.h"
#include "sim/scenario.h"

namespace linux_testing {
namespace {

using platform::linux_backend::LinuxDeviceSystemOptions;

const std::string kTaken =
    "quill-pcisp: /dev/sg250: another device has taken this node since the product was found "
    "there; nothing was sent to it";

struct NewcomerCase {
    const char* name;
    bool listed;                            // a listing found the product on the node
    std::optional<UsbDiskLayout> newcomer;  // who has the node at the open; empty: the product
    std::vector<std::string> diagnostics;
};

void PrintTo(const NewcomerCase& c, std::ostream* os) {
    *os << c.name;
}

class NodeChangesHands : public testing::TestWithParam<NewcomerCase> {};

// After a listing found the product, another device gets its node before anything looks again:
// the open is refused unless the node still holds the device the listing found there, and
// nothing reaches the newcomer.
TEST_P(NodeChangesHands, OpenChecksWhoHasTheNode) {
    const NewcomerCase& c = GetParam();
    MockTestbed bed;
    MockDisk disk = bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001"));
    SgResponder responder(bed.get(), disk.devnode);
    LinuxDialog harness;
    if (c.listed) {
        ASSERT_TRUE(harness.devices.presentDiskInterfaces());
    }
    if (c.newcomer) bed.swapUsbIdentity(disk, *c.newcomer);

    platform::DeviceHandle handle = harness.devices.open(disk.devnode);
    platform::PassThroughRequest request;
    request.cdb = {0xFF, 0x62};
    request.cdbLength = 16;
    handle.passThrough(request);

    EXPECT_EQ(handle.valid(), c.diagnostics.empty());
    EXPECT_EQ(harness.diagnostics, c.diagnostics);
    EXPECT_EQ(responder.calls().size(), c.diagnostics.empty() ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Newcomers, NodeChangesHands,
    testing::Values(
        NewcomerCase{"AnotherMakersStick", true, Usb("0781", "5581", "STICK"), {kTaken}},
        NewcomerCase{"AnotherUnitOfTheProduct", true, Usb("4d7b", "1b41", "PROT0002"), {kTaken}},
        NewcomerCase{"StillTheProduct", true, std::nullopt, {}},
        NewcomerCase{"NodeNeverListed",
                     false,
                     std::nullopt,
                     {"quill-pcisp: /dev/sg250: no device was found there when the devices were "
                      "last listed; nothing was sent"}}),
    [](const testing::TestParamInfo<NewcomerCase>& info) { return info.param.name; });

// The node the open lands on, as fstat() tells it, against what the listing found there.
struct NodeCase {
    const char* name;
    std::function<MockDisk(MockTestbed&)> add;             // the disk the listing finds
    std::function<void(MockTestbed&, struct stat&)> seen;  // what the open then finds instead
    std::vector<std::string> diagnostics;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
    *os << c.name;
}

class NodeSeenAtOpen : public testing::TestWithParam<NodeCase> {};

// Every outcome of the check at open: the device the listing found (a USB disk without a
// serial, a disk on another bus) opens; a node that is no device, a number no device has, and
// a device of another kind are refused with the reason, and nothing is sent.
TEST_P(NodeSeenAtOpen, OpensOnlyTheListedDevice) {
    const NodeCase& c = GetParam();
    MockTestbed bed;
    MockDisk disk = c.add(bed);
    LinuxDeviceSystemOptions options;
    std::map<int, std::string> nodes;
    options.openNode = [&](const char* path, int flags) {
        int fd = ::open(path, flags);
        if (fd >= 0) nodes[fd] = path;
        return fd;
    };
    options.statNode = [&](int fd, struct stat* status) {
        if (::stat(nodes.at(fd).c_str(), status) != 0) return -1;
        if (c.seen) c.seen(bed, *status);
        return 0;
    };
    LinuxDialog harness(options);
    ASSERT_TRUE(harness.devices.presentDiskInterfaces());

    platform::DeviceHandle handle = harness.devices.open(disk.devnode);

    EXPECT_EQ(handle.valid(), c.diagnostics.empty());
    EXPECT_EQ(harness.diagnostics, c.diagnostics);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, NodeSeenAtOpen,
    testing::Values(
        NodeCase{"UsbDiskWithoutSerial",
                 [](MockTestbed& bed) { return bed.addUsbDisk(Usb("4d7b", "1b41", "")); },
                 nullptr,
                 {}},
        NodeCase{
            "DiskOnAnotherBus", [](MockTestbed& bed) { return bed.addSataDisk(250); }, nullptr, {}},
        NodeCase{"NotACharacterDevice",
                 [](MockTestbed& bed) { return bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001")); },
                 [](MockTestbed&, struct stat& status) { status.st_mode = S_IFREG | 0600; },
                 {"quill-pcisp: /dev/sg250: not a device node; nothing was sent"}},
        NodeCase{"NumberOfNoDevice",
                 [](MockTestbed& bed) { return bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001")); },
                 [](MockTestbed&, struct stat& status) { status.st_rdev = makedev(21, 199); },
                 {"quill-pcisp: /dev/sg250: the device is gone"}},
        NodeCase{"NumberOfAnotherKindOfDevice",
                 [](MockTestbed& bed) { return bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001")); },
                 [](MockTestbed& bed, struct stat& status) {
                     umockdev_testbed_add_from_string(
                         bed.get(),
                         "P: /devices/virtual/tty/ttyQ250\nN: ttyQ250\nE: SUBSYSTEM=tty\n"
                         "E: DEVNAME=/dev/ttyQ250\nE: MAJOR=4\nE: MINOR=250\nA: dev=4:250\n",
                         nullptr);
                     status.st_rdev = makedev(4, 250);
                 },
                 {kTaken}}),
    [](const testing::TestParamInfo<NodeCase>& info) { return info.param.name; });

struct MonitorCase {
    const char* name;
    bool monitorEvents;
};

void PrintTo(const MonitorCase& c, std::ostream* os) {
    *os << c.name;
}

class StickTakesTheNode : public testing::TestWithParam<MonitorCase> {};

// The product in its OTA Code is found and ready; it is unplugged and a USB stick gets its node
// before the tool has heard of either (the events are unread, or there is no monitor at all).
// Pressing "Update F/W" sends the stick nothing: the update ends on its failed-open path.
TEST_P(StickTakesTheNode, UpdateSendsItNothing) {
    MockTestbed bed;
    LinuxDeviceSystemOptions options;
    options.monitorEvents = GetParam().monitorEvents;
    LinuxDialog harness(options);
    sim::SimulatedDeviceSystem bus;
    std::string error;
    auto made = sim::makeScenario("ota", bus, harness.windows, error);
    ASSERT_TRUE(made && *made) << error;
    std::shared_ptr<sim::Product> product = *made;
    std::string id = product->parentDeviceId();  // USB\VID_6E39&PID_7C15\00000000EF32...
    MockDisk disk = bed.addUsbDisk(Usb("6e39", "7c15", id.substr(id.rfind('\\') + 1)));
    std::atomic<bool> swapped{false};
    std::atomic<int> stickRequests{0};
    SgResponder node(bed.get(), disk.devnode, [&](platform::PassThroughRequest& request) {
        SgAnswer answer;
        if (swapped) {
            ++stickRequests;
            request.bytesTransferred = request.dataTransferLength;
        } else if (!product->passThrough(request)) {
            answer.error = ENODEV;
        }
        return answer;
    });
    harness.start();
    for (int tick = 0; tick < 10 && !harness.windows.mainWindow()->isEnabled(IDC_UPDATE_FW); ++tick)
        harness.windows.tick(1);
    ASSERT_TRUE(harness.windows.mainWindow()->isEnabled(IDC_UPDATE_FW));
    ASSERT_TRUE(harness.diagnostics.empty());

    bed.swapUsbIdentity(disk, Usb("0781", "5581", "STICK"));
    swapped = true;
    harness.windows.click(IDC_UPDATE_FW);
    harness.windows.tick(5);

    EXPECT_EQ(stickRequests, 0);
    EXPECT_EQ(harness.diagnostics, std::vector<std::string>{kTaken});
    auto lines = harness.logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Open USB device failed."), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Updat FW.... Update complete !!"),
              lines.end());
}

INSTANTIATE_TEST_SUITE_P(Monitors, StickTakesTheNode,
                         testing::Values(MonitorCase{"EventsUnread", true},
                                         MonitorCase{"NoMonitor", false}),
                         [](const testing::TestParamInfo<MonitorCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace linux_testing
