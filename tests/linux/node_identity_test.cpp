// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
