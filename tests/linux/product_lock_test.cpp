// SPDX-License-Identifier: Apache-2.0
// One update at a time per product, across processes: from the press of its first stage until
// its update ends, the tool keeps the product's port to itself, also while the product is off
// the bus between the stages; another copy (here another device system, which locks as another
// process does) is refused every open of it and says who is updating it.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/product_on_testbed.h"
#include "res/resource.h"
#include "sim/scenario.h"

namespace linux_testing {
namespace {

constexpr int kEventBoundMs = 5000;
constexpr int kTickLimit = 200;

bool readable(int fd, int timeoutMs) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, timeoutMs) == 1;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Opens every disk the other copy lists; how many opened.
int OpensOfTheOtherCopy(LinuxDialog& other) {
    int opened = 0;
    auto disks = other.devices.presentDiskInterfaces();
    for (std::size_t i = 0; disks && disks->exists(i); ++i)
        if (auto path = disks->interfacePath(i)) opened += other.devices.open(*path).valid();
    return opened;
}

TEST(ProductLock, AnUpdateKeepsAnotherCopyOffItsProductUntilItEnds) {
    MockTestbed bed;
    bed.addUsbHub("1-1");
    LinuxDialog harness;
    sim::SimulatedDeviceSystem bus;
    std::string error;
    auto made = sim::makeScenario("application-old", bus, harness.windows, error);
    ASSERT_TRUE(made && *made) << error;
    TestbedPlacement placement;
    placement.port = "1-1.2";
    ProductOnTestbed attached(bed, *made, placement);
    attached.sync();
    // The other copy only lists and opens; it does not listen (nobody would read its events).
    platform::linux_backend::LinuxDeviceSystemOptions quiet;
    quiet.monitorEvents = false;
    LinuxDialog other(quiet);
    ASSERT_EQ(OpensOfTheOtherCopy(other), 1) << "nobody holds the product before the press";

    CQuillPCISPDlg& dlg = harness.start();
    int fd = harness.devices.eventFd();
    ASSERT_GE(fd, 0);
    bool pressed = false;
    int triedBetweenStages = 0;  // opens tried while the product ran its OTA Code
    int opened = 0;
    std::vector<std::string> lines;
    for (int tick = 0; tick < kTickLimit; ++tick) {
        if (!pressed && harness.windows.mainWindow()->isEnabled(IDC_UPDATE_FW)) {
            harness.windows.click(IDC_UPDATE_FW);
            pressed = true;
        }
        harness.windows.tick(1);
        if (attached.sync() && readable(fd, kEventBoundMs)) {
            do harness.deliverDeviceEvents();
            while (readable(fd, 0));
        }
        lines = harness.logLines();
        if (contains(lines, "Updat FW.... Update complete !!") ||
            contains(lines, "Updat FW.... FAIL !!"))
            break;
        if (pressed) {
            triedBetweenStages += dlg.m_wDevicePID == 0x7C15 && dlg.m_bApplicationCode == 0;
            opened += OpensOfTheOtherCopy(other);
        }
    }

    EXPECT_TRUE(contains(lines, "Updat FW.... Update complete !!"));
    EXPECT_GT(triedBetweenStages, 0);
    EXPECT_EQ(opened, 0);
    ASSERT_FALSE(other.diagnostics.empty());
    EXPECT_EQ(other.diagnostics.back().substr(other.diagnostics.back().find(':', 13)),
              ": process " + std::to_string(::getpid()) +
                  " is updating the product on port 1-1.2; leaving it alone");
    EXPECT_TRUE(harness.diagnostics.empty());
    // Once the update has ended, the next tick lets the product go; it is back from its last
    // restart a few ticks later.
    for (int tick = 0; tick < 6; ++tick) {
        harness.windows.tick(1);
        if (attached.sync() && readable(fd, kEventBoundMs)) {
            do harness.deliverDeviceEvents();
            while (readable(fd, 0));
        }
    }
    EXPECT_EQ(OpensOfTheOtherCopy(other), 1);
}

}  // namespace
}  // namespace linux_testing
