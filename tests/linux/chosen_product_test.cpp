// SPDX-License-Identifier: Apache-2.0
// A run bound to one of two products (--serial) through the real backend: the product is
// chosen by the serial it shows, followed through the restart between its two update stages
// (when it comes back with the OTA Code's serial on another node of the same port), and the
// other product's node is never opened.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "frontend/chosen_run.h"
#include "frontend/product_list.h"
#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/product_on_testbed.h"
#include "linux/wait_helpers.h"
#include "res/resource.h"
#include "sim/scenario.h"

namespace linux_testing {
namespace {

constexpr int kEventBoundMs = 5000;
constexpr int kTickLimit = 200;

TEST(ChosenProduct, TheOtherProductIsNeverOpenedAndTheChosenOneIsFollowedThroughItsRestart) {
    MockTestbed bed;
    LinuxDialog harness;
    sim::SimulatedDeviceSystem bus;
    struct Place {
        const char* port;
        int firstNumber;
        const char* serial;
        const char* otaSerial;
    };
    const Place places[] = {{"1-7", 251, "QP2612000001", "00000000EF32QP01"},
                            {"1-8", 254, "QP2612000002", "00000000EF32QP02"}};
    std::vector<std::shared_ptr<sim::Product>> products;
    std::vector<std::unique_ptr<ProductOnTestbed>> attached;
    for (const Place& place : places) {
        sim::ProductOptions options;
        options.serial = place.serial;
        options.otaSerial = place.otaSerial;
        options.diskPath = "sim:/dev/sg" + std::to_string(place.firstNumber);
        std::string error;
        auto made = sim::makeScenario("application-old", bus, harness.windows, error, options);
        ASSERT_TRUE(made && *made) << error;
        products.push_back(*made);
        TestbedPlacement placement;
        placement.firstNumber = place.firstNumber;
        placement.port = place.port;
        attached.push_back(std::make_unique<ProductOnTestbed>(bed, *made, placement));
        attached.back()->sync();
        // umockdev queues only a few events: read each disk's before the next one arrives.
        if (readable(harness.devices.eventFd(), kEventBoundMs)) {
            do harness.deliverDeviceEvents();
            while (readable(harness.devices.eventFd(), 0));
        }
    }

    // The choice, from the listing alone: the second product's port.
    frontend::Options options;
    options.serial = "QP2612000002";
    auto chosen = frontend::ChooseProduct(frontend::ListProducts(harness.devices), options);
    ASSERT_TRUE(std::holds_alternative<frontend::ListedProduct>(chosen))
        << std::get<std::string>(chosen);
    EXPECT_EQ(std::get<frontend::ListedProduct>(chosen).node, "/dev/sg254");
    ASSERT_EQ(std::get<frontend::ListedProduct>(chosen).port, "1-8");
    ASSERT_TRUE(harness.opened.empty());

    CQuillPCISPDlg& dlg = harness.startBound("1-8");
    int fd = harness.devices.eventFd();
    ASSERT_GE(fd, 0);
    bool pressed = false;
    bool sawOta = false;  // the product came back running its OTA Code, with its serial
    std::vector<std::string> lines;
    for (int tick = 0; tick < kTickLimit; ++tick) {
        auto* window = harness.windows.mainWindow();
        if (!pressed && window->isEnabled(IDC_UPDATE_FW)) {
            harness.windows.click(IDC_UPDATE_FW);
            pressed = true;
        }
        harness.windows.tick(1);
        bool changed = false;
        for (auto& product : attached) changed |= product->sync();
        if (changed && readable(fd, kEventBoundMs)) {
            do harness.deliverDeviceEvents();
            while (readable(fd, 0));
        }
        lines = harness.logLines();
        sawOta |= contains(lines, "SN:00000000EF32QP02");
        if (contains(lines, "Updat FW.... Update complete !!") ||
            contains(lines, "Updat FW.... FAIL !!"))
            break;
    }

    EXPECT_TRUE(contains(lines, "Updat FW.... Update complete !!"));
    EXPECT_TRUE(sawOta);
    EXPECT_NE(dlg.m_szDevicePath, "/dev/sg254");  // its node after the restart is another
    EXPECT_EQ(products[1]->bootSelection(), sim::CodeLocation::ApplicationCode);
    // The first product: never opened, never sent a request, still as it was.
    for (const std::string& path : harness.opened) EXPECT_NE(path, "/dev/sg251");
    EXPECT_FALSE(harness.opened.empty());
    EXPECT_EQ(attached[0]->requests(), 0);
    EXPECT_GT(attached[1]->requests(), 0);
    EXPECT_TRUE(harness.diagnostics.empty());
}

}  // namespace
}  // namespace linux_testing
