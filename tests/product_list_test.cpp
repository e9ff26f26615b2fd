// SPDX-License-Identifier: Apache-2.0
// --list: the products among the present disks, told from their identifiers alone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "frontend/product_list.h"
#include "sim/simulated_device_system.h"
#include "support/dialog_fixture.h"

using testing_support::UsbDisk;

namespace {

// Seven disks on /dev/sg240 to /dev/sg246: one of a foreign vendor, one with a SCSI compatible
// identifier, one without a parent identifier, and four products, one of them with a serial
// containing a byte that is not UTF-8.
class ProductList : public ::testing::Test {
  protected:
    ProductList() {
        devices.attach(UsbDisk("/dev/sg240", "USB\\VID_6E39&PID_7C15\\QP2612000001"));
        devices.attach(UsbDisk("/dev/sg241", "USB\\VID_0781&PID_5567\\4C530001"));  // foreign
        sim::DiskEntry sata = UsbDisk("/dev/sg242", "SCSI\\VID_6E39&PID_7C15\\X");
        sata.compatibleId = "SCSI\\Disk";  // not a USB disk, whatever its identifiers say
        devices.attach(sata);
        sim::DiskEntry unreadable = UsbDisk("/dev/sg243", "USB\\VID_4D7B&PID_1B40\\X");
        // Without a parent identifier this disk cannot be recognised and is left out of the list.
        unreadable.parentDeviceId.reset();
        devices.attach(unreadable);
        devices.attach(UsbDisk("/dev/sg244", "USB\\VID_6E39&PID_7C15\\00000000EF32A1"));
        devices.attach(UsbDisk("/dev/sg245", "USB\\VID_4D7B&PID_1B41\\P\xFF"));
        devices.attach(UsbDisk("/dev/sg246", "USB\\VID_4D7B&PID_1B40\\M"));
    }

    // Nothing was opened, so nothing can have been sent.
    void expectUntouched() {
        // Zero opens and zero requests on every node show that the list was built from enumeration
        // data alone.
        for (int n = 240; n <= 246; ++n) {
            std::string path = "/dev/sg" + std::to_string(n);
            EXPECT_EQ(devices.openCount(path), 0u) << path;
            EXPECT_EQ(devices.requestCount(path), 0u) << path;
        }
    }

    sim::SimulatedDeviceSystem devices;
    std::ostringstream out, err;
};

// Only the four products appear, in node order, with status 0 and nothing on stderr. sg240 and
// sg244 share VID and PID yet are named Application Code and OTA Code, so the serial also decides
// the location. The 0xFF byte in sg245's serial is printed as the escape \xFF.
TEST_F(ProductList, NamesEachProductWithoutOpeningAnyDisk) {
    frontend::Options options;
    EXPECT_EQ(frontend::RunList(options, devices, nullptr, out, err), 0);
    EXPECT_EQ(out.str(),
              "/dev/sg240  Application Code  VID:6E39 PID:7C15  SN:QP2612000001\n"
              "/dev/sg244  OTA Code  VID:6E39 PID:7C15  SN:00000000EF32A1\n"
              "/dev/sg245  Protect_Code  VID:4D7B PID:1B41  SN:P\\xFF\n"
              "/dev/sg246  Mask Code  VID:4D7B PID:1B40  SN:M\n");
    EXPECT_EQ(err.str(), "");
    expectUntouched();
}

// One JSON object per line: four product events and a final outcome event, each carrying "v":2.
TEST_F(ProductList, AsJsonOneObjectPerProductAndTheOutcome) {
    frontend::Options options;
    options.json = true;
    EXPECT_EQ(frontend::RunList(options, devices, nullptr, out, err), 0);
    std::vector<nlohmann::json> events;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        events.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(events.size(), 5u) << out.str();
    EXPECT_EQ(events[0], nlohmann::json::parse(R"({"v":2,"event":"product",
        "location":"Application Code","vid":"6E39","pid":"7C15","serial":"QP2612000001",
        "node":"/dev/sg240"})"));
    EXPECT_EQ(events[2]["serial"], "P\xEF\xBF\xBD");  // U+FFFD for the byte that is not UTF-8
    // serial_bytes keeps the raw serial in hex: 0x50 for "P", then FF.
    EXPECT_EQ(events[2]["serial_bytes"], "50FF");
    EXPECT_EQ(events[4],
              nlohmann::json::parse(R"({"v":2,"event":"outcome","status":0,"outcome":"listed"})"));
    expectUntouched();
}

// With no recognised product the result is status 3 in both forms: text mode writes nothing to
// stdout and a message to stderr, while JSON mode writes a single no-product outcome line and
// nothing to stderr.
TEST(ProductListEmpty, NoProductIsStatusThree) {
    sim::SimulatedDeviceSystem devices;
    devices.attach(UsbDisk("/dev/sg240", "USB\\VID_0781&PID_5567\\4C530001"));
    for (bool json : {false, true}) {
        frontend::Options options;
        options.json = json;
        std::ostringstream out, err;
        EXPECT_EQ(frontend::RunList(options, devices, nullptr, out, err), 3);
        EXPECT_EQ(out.str(),
                  json ? "{\"v\":2,\"event\":\"outcome\",\"status\":3,\"outcome\":\"no-product\"}\n"
                       : "");
        EXPECT_EQ(err.str(), json ? "" : "quill-pcisp: no product present\n");
    }
    // A failing enumeration is also reported as status 3.
    devices.setEnumerationFails(true);
    frontend::Options options;
    std::ostringstream out, err;
    EXPECT_EQ(frontend::RunList(options, devices, nullptr, out, err), 3);
}

}  // namespace
