// SPDX-License-Identifier: Apache-2.0
// One update at a time per product, across processes: from the press of its first stage until
// its update ends, the tool keeps the product's port to itself, also while the product is off
// the bus between the stages; another copy (here another device system, which locks as another
// process does) is refused every open of it and says who is updating it.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/product_on_testbed.h"
#include "linux/wait_helpers.h"
#include "platform/linux/product_lock.h"
#include "res/resource.h"
#include "sim/scenario.h"

namespace linux_testing {
namespace {

constexpr int kEventBoundMs = 5000;
constexpr int kTickLimit = 200;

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
        // The product leaves the test bed only when synced: at the end, still there.
        lines = harness.logLines();
        if (contains(lines, "Updat FW.... Update complete !!") ||
            contains(lines, "Updat FW.... FAIL !!"))
            break;
        if (attached.sync() && readable(fd, kEventBoundMs)) {
            do harness.deliverDeviceEvents();
            while (readable(fd, 0));
        }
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
    // A tick or two later the update lets the product go while, sent away by its last jump, it
    // is still on the bus (the test bed shows it until synced): the other copy still keeps off.
    const std::string restarting =
        ": the product on port 1-1.2 is restarting after an update by "
        "process " +
        std::to_string(::getpid()) + "; leaving it alone";
    std::string said;
    for (int tick = 0; tick < 6 && said != restarting; ++tick) {
        harness.windows.tick(1);
        std::size_t before = other.diagnostics.size();
        EXPECT_EQ(OpensOfTheOtherCopy(other), 0);
        ASSERT_GT(other.diagnostics.size(), before) << "the other copy no longer sees the product";
        said = other.diagnostics.back().substr(other.diagnostics.back().find(':', 13));
    }
    EXPECT_EQ(said, restarting);
    // It is back from its last restart, a new USB device, a few ticks later.
    for (int tick = 0; tick < 6; ++tick) {
        harness.windows.tick(1);
        if (attached.sync() && readable(fd, kEventBoundMs)) {
            do harness.deliverDeviceEvents();
            while (readable(fd, 0));
        }
    }
    EXPECT_EQ(OpensOfTheOtherCopy(other), 1);
}

// The departure a holder wrote keeps others off the product while the port's USB device is the
// one sent away, and for a bounded time only; the device system that sent it is not kept off.
TEST(ProductLock, AProductSentAwayIsLeftAloneUntilItIsANewDeviceOrTheBoundHasPassed) {
    using platform::linux_backend::kLeavingBoundMs;
    using platform::linux_backend::PortLocks;
    using platform::linux_backend::PortProbe;
    char folder[] = "/tmp/quill-lock-test-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    std::string deviceNumber = "7";
    std::int64_t now = 5000;
    PortProbe probe{[&](const std::string&) { return std::optional(deviceNumber); },
                    [&] { return now; }};
    PortLocks sender(folder, probe);
    auto sendAway = [&] {
        deviceNumber = "7";
        now = 5000;
        sender.take("1-1").lock->markLeaving();  // and lets go at the end of the statement
    };

    struct Case {
        const char* what;
        std::string deviceNumber;
        std::int64_t after;
        bool leftAlone;
    } cases[] = {
        {"still the device sent away", "7", 0, true},
        {"just inside the bound", "7", kLeavingBoundMs - 1, true},
        {"the bound has passed", "7", kLeavingBoundMs, false},
        {"a new device at the port", "8", 0, false},
    };
    for (const Case& c : cases) {
        sendAway();
        deviceNumber = c.deviceNumber;
        now = 5000 + c.after;
        PortLocks other(folder, probe);
        PortLocks::Taken taken = other.take("1-1");
        EXPECT_EQ(taken.refused, c.leftAlone) << c.what;
        EXPECT_EQ(taken.leaving, c.leftAlone) << c.what;
        if (c.leftAlone) {
            EXPECT_EQ(taken.holder, std::to_string(::getpid())) << c.what;
        }
    }
    sendAway();
    EXPECT_TRUE(sender.take("1-1").lock) << "the sender goes on as before";
    EXPECT_EQ(::unlink((std::string(folder) + "/quill-pcisp-1-1.lock").c_str()), 0);
    EXPECT_EQ(::rmdir(folder), 0);
}

}  // namespace
}  // namespace linux_testing
