// SPDX-License-Identifier: Apache-2.0
// Every open of a check or an update is checked against the device discovery classified, not
// against whatever listing was taken since: in line mode, where the hub answers for the bus,
// and in single mode, where a failed open leaves the path naming one product while the flags
// describe another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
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

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string TakenLine(const std::string& node) {
    return "quill-pcisp: " + node +
           ": another device has taken this node since the product was found there; nothing "
           "was sent to it";
}

// The USB disk a simulated product shows, on node sgNUMBER.
UsbDiskLayout LayoutOf(const sim::Product& product, int number) {
    std::string id = product.parentDeviceId();  // USB\VID_vvvv&PID_pppp\serial
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    return Usb(lower(id.substr(8, 4)), lower(id.substr(17, 4)), id.substr(id.rfind('\\') + 1),
               "usb-storage", "0", number);
}

// Answers a node from a product until another device has it; counts what reaches each.
struct AnsweredNode {
    AnsweredNode(MockTestbed& bed, const MockDisk& disk, std::shared_ptr<sim::Product> product)
        : responder(bed.get(), disk.devnode, [this, product](platform::PassThroughRequest& r) {
              SgAnswer answer;
              if (swapped) {
                  ++newcomerRequests;
                  r.bytesTransferred = r.dataTransferLength;
              } else {
                  ++productRequests;
                  if (!product->passThrough(r)) answer.error = ENODEV;
              }
              return answer;
          }) {}

    std::atomic<bool> swapped{false};
    std::atomic<int> productRequests{0}, newcomerRequests{0};
    SgResponder responder;
};

struct Newcomer {
    const char* name;
    UsbDiskLayout layout;
};

void PrintTo(const Newcomer& c, std::ostream* os) {
    *os << c.name;
}

class NewcomerOnALinePort : public testing::TestWithParam<Newcomer> {};

// Line mode: the product in its OTA Code is found and ready on its port; before anyone has
// heard, another device takes its node on the same port. The press sends the newcomer nothing:
// the open fails and says why.
TEST_P(NewcomerOnALinePort, ThePressSendsItNothing) {
    MockTestbed bed;
    LinuxDialog harness;
    sim::SimulatedDeviceSystem bus;
    std::string error;
    auto made = sim::makeScenario("ota", bus, harness.windows, error);
    ASSERT_TRUE(made && *made) << error;
    MockDisk disk = bed.addUsbDisk(LayoutOf(**made, 250));
    AnsweredNode node(bed, disk, *made);
    harness.startOnPort("1-250");
    for (int tick = 0; tick < 10 && !harness.windows.mainWindow()->isEnabled(IDC_UPDATE_FW); ++tick)
        harness.windows.tick(1);
    ASSERT_TRUE(harness.windows.mainWindow()->isEnabled(IDC_UPDATE_FW));
    ASSERT_GT(node.productRequests, 0);
    ASSERT_TRUE(harness.diagnostics.empty());

    bed.swapUsbIdentity(disk, GetParam().layout);
    node.swapped = true;
    harness.windows.click(IDC_UPDATE_FW);
    harness.windows.tick(5);

    EXPECT_EQ(node.newcomerRequests, 0);
    EXPECT_EQ(harness.diagnostics, std::vector<std::string>{TakenLine(disk.devnode)});
    auto lines = harness.logLines();
    EXPECT_TRUE(Contains(lines, "Open USB device failed."));
    EXPECT_FALSE(Contains(lines, "Updat FW.... Update complete !!"));
}

INSTANTIATE_TEST_SUITE_P(
    Newcomers, NewcomerOnALinePort,
    testing::Values(Newcomer{"AnotherMakersStick",
                             Usb("0781", "5581", "STICK", "usb-storage", "0", 250)},
                    Newcomer{"AnotherUnitOfTheProduct",
                             Usb("6e39", "7c15", "00000000EF32QP02", "usb-storage", "0", 250)}),
    [](const testing::TestParamInfo<Newcomer>& info) { return info.param.name; });

// Single mode, two products: A opens during discovery and B, listed after it, is busy at that
// moment. Discovery goes on past the failed open, so the path names B while the flags describe
// A. Every later open is checked against A, and B is never sent what was chosen for A.
TEST(TwoProductsOneBusy, WhatWasChosenForOneIsNeverSentToTheOther) {
    MockTestbed bed;
    std::atomic<bool> secondBusy{true};
    platform::linux_backend::LinuxDeviceSystemOptions options;
    options.openNode = [&secondBusy](const char* path, int flags) {
        if (secondBusy && std::string(path) == "/dev/sg251") {
            errno = EBUSY;
            return -1;
        }
        return ::open(path, flags);
    };
    // The products do not restart here: their clock is never advanced.
    platform::headless::HeadlessWindowSystem productClock;
    sim::SimulatedDeviceSystem bus;
    std::string error;
    sim::ProductOptions second;
    second.serial = "QP2612000002";
    second.otaSerial = "00000000EF32QP02";
    second.diskPath = "sim:/dev/sg241";
    auto a = sim::makeScenario("application-old", bus, productClock, error);
    auto b = sim::makeScenario("application-old", bus, productClock, error, second);
    ASSERT_TRUE(a && *a && b && *b) << error;
    // Both disks before the tool listens: umockdev holds only so many unread events.
    MockDisk diskA = bed.addUsbDisk(LayoutOf(**a, 250));
    MockDisk diskB = bed.addUsbDisk(LayoutOf(**b, 251));
    AnsweredNode nodeA(bed, diskA, *a), nodeB(bed, diskB, *b);
    LinuxDialog harness(options);

    CQuillPCISPDlg& dlg = harness.start();
    ASSERT_EQ(dlg.m_szDevicePath, diskB.devnode);
    ASSERT_TRUE(Contains(harness.logLines(), "SN:QP2612000001"));
    secondBusy = false;
    // Fewer ticks than a rediscovery takes: the flags stay A's. A check the open refused may
    // still enable the button; its press is refused too.
    for (int tick = 0; tick < 8; ++tick) {
        if (harness.windows.mainWindow()->isEnabled(IDC_UPDATE_FW))
            harness.windows.click(IDC_UPDATE_FW);
        harness.windows.tick(1);
    }

    EXPECT_EQ(nodeB.productRequests, 0);
    ASSERT_FALSE(harness.diagnostics.empty());
    EXPECT_EQ(harness.diagnostics.front(),
              "quill-pcisp: /dev/sg251: busy — another program has "
              "the device open");
    EXPECT_TRUE(Contains(harness.diagnostics, TakenLine(diskB.devnode)));
    EXPECT_FALSE(Contains(harness.logLines(), "Updat FW.... Update complete !!"));
}

}  // namespace
}  // namespace linux_testing
