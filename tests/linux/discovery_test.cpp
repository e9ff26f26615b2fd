// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/sg_responder.h"

namespace linux_testing {
namespace {

using platform::linux_backend::LinuxDeviceSystem;
using platform::linux_backend::LinuxDeviceSystemOptions;

// Each case pairs one mocked USB disk layout with the compatible ID and parent device ID that
// discovery should read from sysfs; a nullopt parent ID means a parent exists but its ID cannot be
// formed.
struct IdentityCase {
    const char* name;
    UsbDiskLayout layout;
    std::optional<std::string> compatibleId;
    std::optional<std::string> parentId;
};

// GoogleTest prints a parameter through this overload, so a failing case is reported by its name
// rather than as a raw dump of the struct's bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.name;
}

class SysfsIdentity : public testing::TestWithParam<IdentityCase> {};

// What one mocked disk reads as: the identifiers in the form discovery parses, from sysfs.
TEST_P(SysfsIdentity, ReadsAsExpected) {
    MockTestbed bed;
    MockDisk disk = bed.addUsbDisk(GetParam().layout);
    LinuxDialog harness;
    LinuxDeviceSystem& devices = harness.devices;

    // The listing is taken straight from the backend without starting the dialog, so only the
    // sysfs reading is checked here, not classification or any open.
    auto set = devices.presentDiskInterfaces();
    ASSERT_TRUE(set);
    // A single mocked disk must give exactly one interface: index 0 exists and index 1 does not.
    ASSERT_TRUE(set->exists(0));
    EXPECT_FALSE(set->exists(1));
    EXPECT_EQ(set->interfacePath(0), disk.devnode);
    EXPECT_EQ(set->compatibleId(0), GetParam().compatibleId);
    EXPECT_TRUE(set->hasParent(0));
    EXPECT_EQ(set->parentDeviceId(0), GetParam().parentId);
}

// Worked cases: VID 4d7b and PID 1b4f become VID_4D7B&PID_1B4F while the serial abcDEF keeps its
// case; SCSI type 5, or no interface driver, reads as USB\Other; an empty serial is replaced by
// the port, 1-251; a three-digit PID 1b4 leaves no parent ID.
INSTANTIATE_TEST_SUITE_P(
    Disks, SysfsIdentity,
    testing::Values(IdentityCase{"LowercaseHexBecomesUppercase", Usb("4d7b", "1b4f", "abcDEF"),
                                 "USBSTOR\\Disk", "USB\\VID_4D7B&PID_1B4F\\abcDEF"},
                    IdentityCase{"UasDisk", Usb("6e39", "7c15", "0123456789AB", "uas"),
                                 "USBSTOR\\Disk", "USB\\VID_6E39&PID_7C15\\0123456789AB"},
                    IdentityCase{"CdRomOnUsbStorage",
                                 Usb("6e39", "7c15", "0123456789AB", "usb-storage", "5"),
                                 "USB\\Other", "USB\\VID_6E39&PID_7C15\\0123456789AB"},
                    IdentityCase{"InterfaceWithoutDriver", Usb("6e39", "7c15", "0123456789AB", ""),
                                 "USB\\Other", "USB\\VID_6E39&PID_7C15\\0123456789AB"},
                    IdentityCase{"NoSerialIsKnownByItsPort",
                                 Usb("4d7b", "1b41", "", "usb-storage", "0", 251), "USBSTOR\\Disk",
                                 "USB\\VID_4D7B&PID_1B41\\1-251"},
                    IdentityCase{"ProductIdNotFourHexDigits", Usb("4d7b", "1b4"), "USBSTOR\\Disk",
                                 std::nullopt}),
    [](const testing::TestParamInfo<IdentityCase>& info) { return info.param.name; });

// Holds the expected log lines and the dialog's resulting PID, found flag and application-code
// flag for one code location.
struct LocationCase {
    const char* name;
    UsbDiskLayout layout;
    std::vector<std::string> lines;
    std::uint16_t pid;
    std::int32_t found;
    std::int32_t applicationCode;
};

void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

class DiscoveryOnLinux : public testing::TestWithParam<LocationCase> {};

// Each code location found through the real backend, from the mocked sysfs to the log.
TEST_P(DiscoveryOnLinux, FindsTheCodeLocation) {
    MockTestbed bed;
    MockDisk disk = bed.addUsbDisk(GetParam().layout);
    // The responder is attached so that any request reaching the node is recorded; every case
    // expects none, so the code location is decided from the sysfs identity and the open alone.
    SgResponder responder(bed.get(), disk.devnode);
    LinuxDialog harness;
    CQuillPCISPDlg& dlg = harness.start();

    EXPECT_EQ(harness.logLines(), GetParam().lines);
    EXPECT_EQ(dlg.m_wDevicePID, GetParam().pid);
    // MaskCode is the one case where the dialog still reports no device (found 0, "USB device not
    // found!") although the node was opened.
    EXPECT_EQ(dlg.m_bDeviceFound, GetParam().found);
    EXPECT_EQ(dlg.m_bApplicationCode, GetParam().applicationCode);
    EXPECT_EQ(dlg.m_szDevicePath, disk.devnode);
    // Discovery opens exactly the one product node and no other path.
    EXPECT_EQ(harness.opened, std::vector<std::string>{disk.devnode});
    EXPECT_TRUE(responder.calls().empty());
    EXPECT_TRUE(harness.diagnostics.empty());
}

// OtaCode and ApplicationCode share VID 6E39 and PID 7C15 and differ only in the serial's letter
// case: 00000000EF32 leaves the application-code flag at 0, while 00000000ef32 sets it to 1, and
// both print the shared Application/OTA line first.
INSTANTIATE_TEST_SUITE_P(
    Locations, DiscoveryOnLinux,
    testing::Values(
        LocationCase{"MaskCode",
                     Usb("4d7b", "1b40", "MASK0001"),
                     {"VID:4D7B PID:1B40", "SN:MASK0001", "Open Ostrel USB device Passed.",
                      "Run Code at Mask Code", "USB device not found!"},
                     0x1B40,
                     0,
                     0},
        LocationCase{"ProtectCode",
                     Usb("4d7b", "1b41", "PROT0001"),
                     {"VID:4D7B PID:1B41", "SN:PROT0001", "Open Ostrel USB device Passed.",
                      "Run Code at Protect_Code", "USB device found!"},
                     0x1B41,
                     1,
                     0},
        LocationCase{
            "OtaCode",
            Usb("6e39", "7c15", "00000000EF32"),
            {"VID:6E39 PID:7C15", "SN:00000000EF32", "Open Ostrel USB device Passed.",
             "Run Code at Application/OTA Code", "Run Code at OTA Code", "USB device found!"},
            0x7C15,
            1,
            0},
        LocationCase{"ApplicationCode",
                     Usb("6e39", "7c15", "00000000ef32"),
                     {"VID:6E39 PID:7C15", "SN:00000000ef32", "Open Ostrel USB device Passed.",
                      "Run Code at Application/OTA Code", "Run Code at Application Code",
                      "USB device found!"},
                     0x7C15,
                     1,
                     1}),
    [](const testing::TestParamInfo<LocationCase>& info) { return info.param.name; });

// The logical units of one USB disk share its USB device's identity and port, each with its
// own SCSI type; a second USB disk keeps its own identity.
TEST(SysfsIdentityOfLuns, LunsShareTheirUsbDeviceOnly) {
    MockTestbed bed;
    MockDisk reader = bed.addUsbDisk(Usb("6e39", "7c15", "READER", "usb-storage", "0", 242));
    // The card reader's second and third logical units sit on nodes 243 and 244; unit 1 has SCSI
    // type 5 and unit 2 type 0.
    MockDisk cdrom = bed.addLun(reader, 1, "5", 243);
    MockDisk card = bed.addLun(reader, 2, "0", 244);
    MockDisk other = bed.addUsbDisk(Usb("4d7b", "1b41", "OTHER", "usb-storage", "0", 245));
    LinuxDialog harness;

    auto set = harness.devices.presentDiskInterfaces();
    // Three units of the reader plus the second USB disk give four interfaces, indices 0 to 3.
    ASSERT_TRUE(set && set->exists(3));
    EXPECT_FALSE(set->exists(4));
    const std::string readerId = "USB\\VID_6E39&PID_7C15\\READER";
    struct Row {
        std::string node, compatibleId, parentId, port;
    };
    // Every unit of the reader shares its parent ID and port 1-242 while its compatible ID follows
    // its own SCSI type; the second disk keeps its own ID and port 1-245.
    std::vector<Row> expected{
        {reader.devnode, "USBSTOR\\Disk", readerId, "1-242"},
        {cdrom.devnode, "USB\\Other", readerId, "1-242"},
        {card.devnode, "USBSTOR\\Disk", readerId, "1-242"},
        {other.devnode, "USBSTOR\\Disk", "USB\\VID_4D7B&PID_1B41\\OTHER", "1-245"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].node);
        EXPECT_EQ(set->interfacePath(i), expected[i].node);
        EXPECT_EQ(set->compatibleId(i), expected[i].compatibleId);
        EXPECT_EQ(set->parentDeviceId(i), expected[i].parentId);
        EXPECT_EQ(set->port(i), expected[i].port);
    }
}

// A SATA disk and another maker's USB stick come first in sysfs order. Neither stops the
// enumeration, neither is opened, and no request reaches them.
TEST(DiscoveryOnLinuxOthers, OtherDisksAreNeverOpened) {
    MockTestbed bed;
    MockDisk sata = bed.addSataDisk(240);
    MockDisk stick = bed.addUsbDisk(Usb("0781", "5581", "STICK", "usb-storage", "0", 241));
    MockDisk product = bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001"));
    SgResponder sataNode(bed.get(), sata.devnode);
    SgResponder stickNode(bed.get(), stick.devnode);
    SgResponder productNode(bed.get(), product.devnode);
    // Any request reaching the product node fails the test, because discovery must classify it
    // without sending anything.
    productNode.setHandler([](platform::PassThroughRequest&) -> SgAnswer {
        ADD_FAILURE() << "discovery sent a request";
        return {};
    });
    LinuxDialog harness;

    auto set = harness.devices.presentDiskInterfaces();
    ASSERT_TRUE(set && set->exists(2));
    EXPECT_EQ(set->interfacePath(0), sata.devnode);
    // A SATA disk has no USB identity, so its compatible ID is SCSI\Disk and its parent ID is
    // built from its SCSI address, here host 240.
    EXPECT_EQ(set->compatibleId(0), "SCSI\\Disk");
    EXPECT_TRUE(set->hasParent(0));
    EXPECT_EQ(set->parentDeviceId(0), "SCSI\\240:0:0:0");
    // The direct listing is released before the dialog starts, so the dialog's discovery takes its
    // own listing.
    set.reset();

    CQuillPCISPDlg& dlg = harness.start();
    // The other maker's stick is logged by its VID, PID and serial but is never opened; only the
    // product gets the "Open ... Passed." line.
    std::vector<std::string> expected{"VID:0781 PID:5581",
                                      "SN:STICK",
                                      "VID:4D7B PID:1B41",
                                      "SN:PROT0001",
                                      "Open Ostrel USB device Passed.",
                                      "Run Code at Protect_Code",
                                      "USB device found!"};
    EXPECT_EQ(harness.logLines(), expected);
    EXPECT_EQ(dlg.m_wDevicePID, 0x1B41);
    EXPECT_EQ(harness.opened, std::vector<std::string>{product.devnode});
    EXPECT_TRUE(sataNode.calls().empty());
    EXPECT_TRUE(stickNode.calls().empty());
}

// monitorEvents turns the backend's device-event monitoring on or off; change runs between the two
// listings, and parentIdAfter is what the product's node should list as the second time.
struct RelistCase {
    const char* name;
    bool monitorEvents;
    // What happens to the node between the two listings.
    std::function<void(MockTestbed&, MockDisk&, LinuxDialog&)> change;
    std::string parentIdAfter;
};

void PrintTo(const RelistCase& c, std::ostream* os) {
    *os << c.name;
}

class DiscoveryRemembers : public testing::TestWithParam<RelistCase> {};

// A listing reads again only the nodes that changed since the last one: a node whose device
// is the same lists as before; one whose device was announced as changed lists as what it is
// now. (A node made again for another device has a new link in sysfs and is read again
// without an event; the mocked sysfs cannot make a node again, the kernel suite's updates,
// whose product comes back on its node with another identity, do.)
TEST_P(DiscoveryRemembers, ListsWhatEachNodeIsNow) {
    const RelistCase& c = GetParam();
    MockTestbed bed;
    MockDisk disk = bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001"));
    MockDisk other = bed.addUsbDisk(Usb("0781", "5581", "STICK", "usb-storage", "0", 249));
    LinuxDeviceSystemOptions options;
    options.monitorEvents = c.monitorEvents;
    LinuxDialog harness(options);
    // The product's disk lists at index 1 and the stick on node 249 at index 0, in both the first
    // listing and the second.
    auto first = harness.devices.presentDiskInterfaces();
    ASSERT_TRUE(first && first->exists(1));
    ASSERT_EQ(first->parentDeviceId(1), "USB\\VID_4D7B&PID_1B41\\PROT0001");

    c.change(bed, disk, harness);
    auto again = harness.devices.presentDiskInterfaces();

    ASSERT_TRUE(again && again->exists(1));
    EXPECT_FALSE(again->exists(2));
    EXPECT_EQ(again->interfacePath(0), other.devnode);
    EXPECT_EQ(again->parentDeviceId(0), "USB\\VID_0781&PID_5581\\STICK");
    EXPECT_EQ(again->interfacePath(1), disk.devnode);
    EXPECT_EQ(again->parentDeviceId(1), c.parentIdAfter);
    // Whatever became of the identity, the node's SCSI type is left alone, so its compatible ID
    // stays USBSTOR\Disk.
    EXPECT_EQ(again->compatibleId(1), "USBSTOR\\Disk");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DiscoveryRemembers,
    testing::Values(RelistCase{"Unchanged", true, [](MockTestbed&, MockDisk&, LinuxDialog&) {},
                               "USB\\VID_4D7B&PID_1B41\\PROT0001"},
                    RelistCase{"ChangeHeard", true,
                               [](MockTestbed& bed, MockDisk& disk, LinuxDialog& harness) {
                                   // The sysfs attributes are swapped first and the change event
                                   // follows, so by the time the event is delivered the node
                                   // already reads as the new device.
                                   bed.swapUsbIdentity(disk, Usb("6e39", "7c15", "00000000EF32"));
                                   bed.announceChange(disk);
                                   // Delivering the event is what marks the node as changed; the
                                   // next listing then reads it again and shows VID_6E39&PID_7C15.
                                   harness.deliverDeviceEvents();
                               },
                               "USB\\VID_6E39&PID_7C15\\00000000EF32"},
                    // The kernel never changes these attributes in place; here it shows that a node
                    // nothing was heard of is not read again.
                    RelistCase{"AttributesChangedUnheardAreNotReadAgain", true,
                               [](MockTestbed& bed, MockDisk& disk, LinuxDialog&) {
                                   // The same swap with no event: the backend keeps what it read
                                   // for the node last time, so the second listing still shows
                                   // PROT0001.
                                   bed.swapUsbIdentity(disk, Usb("6e39", "7c15", "00000000EF32"));
                               },
                               "USB\\VID_4D7B&PID_1B41\\PROT0001"}),
    [](const testing::TestParamInfo<RelistCase>& info) { return info.param.name; });

}  // namespace
}  // namespace linux_testing
