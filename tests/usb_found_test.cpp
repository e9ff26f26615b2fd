// SPDX-License-Identifier: Apache-2.0
// Discovery: which disks are the product, in which code location, and what the log says.
#include <gtest/gtest.h>

#include <stdexcept>

#include "device/usb_identity.h"
#include "device/usb_ids.h"
#include "support/dialog_fixture.h"

using testing_support::DialogFixture;
using testing_support::UsbDisk;

namespace {

// Each parent ID reads VID_xxxx&PID_xxxx and then the serial after a backslash. kApp and kOta
// share VID 6E39 and PID 7C15 and differ only in serial, while kMask and kProtect share VID 4D7B
// with PIDs 1B40 and 1B41.
const std::string kApp = "USB\\VID_6E39&PID_7C15\\QP0000000001";
const std::string kOta = "USB\\VID_6E39&PID_7C15\\00000000EF320001";
const std::string kMask = "USB\\VID_4D7B&PID_1B40\\MASK0001";
const std::string kProtect = "USB\\VID_4D7B&PID_1B41\\PROT0001";

// One discovery run: the disks attached, the exact log expected, and the dialog's PID (result),
// VID, found flag and application-code flag afterwards.
struct DiscoveryCase {
    const char* name;
    std::vector<sim::DiskEntry> disks;
    std::vector<std::string> log;
    std::uint16_t result;
    std::uint16_t vid;
    std::int32_t found;
    std::int32_t applicationCode;
};

// Every disk takes the path sg240 unless told otherwise, so cases with several disks must give
// distinct paths.
sim::DiskEntry Disk(std::string parent, std::string path = "sim:/dev/sg240") {
    return UsbDisk(std::move(path), std::move(parent));
}

sim::DiskEntry WithCompatible(sim::DiskEntry e, std::string id) {
    e.compatibleId = std::move(id);
    return e;
}

// These cases cover how disks are classified. Mask Code logs the open and sets PID and VID but
// still ends "not found". A serial starting 00000000EF32 in upper case counts as OTA, and the same
// serial in lower case counts as Application. Lowercase hex digits read as zero, so VID_6e39
// parses to 0x6039 and matches nothing. A compatible ID must start "USBSTOR\Disk" in that case,
// and a mismatch is dropped before the VID line is logged. "USBSTOR\Disk" is 12 characters, so 12
// + 246 = 258 is the longest ID accepted.
std::vector<DiscoveryCase> Cases() {
    sim::DiskEntry unopenable = Disk(kApp);
    // The VID and serial are still logged before the failed open.
    unopenable.openable = false;
    return {
        {"NoDisk", {}, {"USB device not found!"}, 0, 0, 0, 0},
        {"OtherProduct",
         {Disk("USB\\VID_0781&PID_5567\\4C530001")},
         {"VID:0781 PID:5567", "SN:4C530001", "USB device not found!"},
         0,
         0,
         0,
         0},
        {"MaskCode",
         {Disk(kMask)},
         {"VID:4D7B PID:1B40", "SN:MASK0001", "Open Ostrel USB device Passed.",
          "Run Code at Mask Code", "USB device not found!"},
         PID_MASK_CODE,
         VID_LOADER,
         0,
         0},
        {"ProtectCode",
         {Disk(kProtect)},
         {"VID:4D7B PID:1B41", "SN:PROT0001", "Open Ostrel USB device Passed.",
          "Run Code at Protect_Code", "USB device found!"},
         PID_PROTECT_CODE,
         VID_LOADER,
         1,
         0},
        {"OtaCode",
         {Disk(kOta)},
         {"VID:6E39 PID:7C15", "SN:00000000EF320001", "Open Ostrel USB device Passed.",
          "Run Code at Application/OTA Code", "Run Code at OTA Code", "USB device found!"},
         PID_APPLICATION,
         VID_APPLICATION,
         1,
         0},
        {"ApplicationCode",
         {Disk(kApp)},
         {"VID:6E39 PID:7C15", "SN:QP0000000001", "Open Ostrel USB device Passed.",
          "Run Code at Application/OTA Code", "Run Code at Application Code", "USB device found!"},
         PID_APPLICATION,
         VID_APPLICATION,
         1,
         1},
        {"OtaSerialExactly12",
         {Disk("USB\\VID_6E39&PID_7C15\\00000000EF32")},
         {"VID:6E39 PID:7C15", "SN:00000000EF32", "Open Ostrel USB device Passed.",
          "Run Code at Application/OTA Code", "Run Code at OTA Code", "USB device found!"},
         PID_APPLICATION,
         VID_APPLICATION,
         1,
         0},
        {"OtaSerialLowercaseIsApplication",
         {Disk("USB\\VID_6E39&PID_7C15\\00000000ef32")},
         {"VID:6E39 PID:7C15", "SN:00000000ef32", "Open Ostrel USB device Passed.",
          "Run Code at Application/OTA Code", "Run Code at Application Code", "USB device found!"},
         PID_APPLICATION,
         VID_APPLICATION,
         1,
         1},
        {"LowercaseHexCountsAsZero",
         {Disk("USB\\VID_6e39&PID_7c15\\QP01")},
         {"VID:6039 PID:7015", "SN:QP01", "USB device not found!"},
         0,
         0,
         0,
         0},
        {"WrongPidForLoaderVid",
         {Disk("USB\\VID_4D7B&PID_1B42\\X")},
         {"VID:4D7B PID:1B42", "SN:X", "USB device not found!"},
         0,
         0,
         0,
         0},
        {"WrongPidForApplicationVid",
         {Disk("USB\\VID_6E39&PID_1B40\\X")},
         {"VID:6E39 PID:1B40", "SN:X", "USB device not found!"},
         0,
         0,
         0,
         0},
        {"CompatibleIdWithMoreCharacters",
         {WithCompatible(Disk(kProtect), "USBSTOR\\DiskOstrel__Flash")},
         {"VID:4D7B PID:1B41", "SN:PROT0001", "Open Ostrel USB device Passed.",
          "Run Code at Protect_Code", "USB device found!"},
         PID_PROTECT_CODE,
         VID_LOADER,
         1,
         0},
        {"CompatibleIdLowercase",
         {WithCompatible(Disk(kProtect), "usbstor\\disk")},
         {"USB device not found!"},
         0,
         0,
         0,
         0},
        {"OpenFails",
         {unopenable},
         {"VID:6E39 PID:7C15", "SN:QP0000000001", "Open Ostrel USB device failed.",
          "USB device not found!"},
         0,
         0,
         0,
         0},
        {"CompatibleIdOfTheLongestLengthThatFits",
         {WithCompatible(Disk(kProtect), "USBSTOR\\Disk" + std::string(258 - 12, 'x'))},
         {"VID:4D7B PID:1B41", "SN:PROT0001", "Open Ostrel USB device Passed.",
          "Run Code at Protect_Code", "USB device found!"},
         PID_PROTECT_CODE,
         VID_LOADER,
         1,
         0},
        // No VID_ or PID_; too short for the PID digits; a VID or PID field of two digits;
        // no serial after the PID.
        {"MalformedParentIdsSkipped",
         {Disk("USB\\ROOT_HUB30\\4&1234", "sim:/dev/sg240"),
          Disk("USB\\VID_6E39&PID_7C", "sim:/dev/sg241"),
          Disk("USB\\VID_6E&PID_7C15\\X", "sim:/dev/sg242"),
          Disk("USB\\VID_6E39&PID_7C\\QP0000000001", "sim:/dev/sg243"),
          Disk("USB\\VID_6E39&PID_7C15", "sim:/dev/sg244"), Disk(kProtect, "sim:/dev/sg245")},
         {"VID:4D7B PID:1B41", "SN:PROT0001", "Open Ostrel USB device Passed.",
          "Run Code at Protect_Code", "USB device found!"},
         PID_PROTECT_CODE,
         VID_LOADER,
         1,
         0},
    };
}

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

// Each case gets a fresh fixture. Starting the dialog runs discovery, and afterwards the log and
// the four dialog fields must match the case exactly.
TEST_P(Discovery, ClassifiesAndLogs) {
    const DiscoveryCase& c = GetParam();
    DialogFixture f;
    for (const auto& disk : c.disks) f.devices.attach(disk, false);
    CQuillPCISPDlg& dlg = f.start();
    EXPECT_EQ(f.logLines(), c.log);
    EXPECT_EQ(dlg.m_wDevicePID, c.result);
    EXPECT_EQ(dlg.m_wDeviceVID, c.vid);
    EXPECT_EQ(dlg.m_bDeviceFound, c.found);
    EXPECT_EQ(dlg.m_bApplicationCode, c.applicationCode);
    // Discovery keeps nothing open.
    for (const auto& disk : c.disks) EXPECT_FALSE(f.devices.isOpen(disk.path));
}

// Test names come from the case names, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Disks, Discovery, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk replaced by another with the same path would drop a case from the tables above
// without a trace.
TEST(DiscoveryFixture, RefusesASecondDiskWithThePathOfOneAttached) {
    // Attaching a second disk on a path already in use throws; once the path is detached, the same
    // attach succeeds.
    DialogFixture f;
    f.devices.attach(Disk(kApp, "sim:/dev/sg240"), false);
    EXPECT_THROW(f.devices.attach(Disk(kOta, "sim:/dev/sg240"), false), std::invalid_argument);
    f.devices.detach("sim:/dev/sg240", false);
    EXPECT_NO_THROW(f.devices.attach(Disk(kOta, "sim:/dev/sg240"), false));
}

// The broken disk sits between an Application disk and an OTA disk. An unreadable interface path
// skips only that disk, while every other failure ends the enumeration. The 259-character
// compatible ID needs 518 bytes plus two 2-byte terminators, which is 522 and one character more
// than 520.
TEST(DiscoveryFailures, EachReadFailureStopsTheEnumerationButAnUnreadPathSkipsOneDisk) {
    struct Case {
        const char* line;
        void (*breakIt)(sim::DiskEntry&);
        bool stops;
    };
    const Case cases[] = {
        {"USBFound get interface detail error",
         [](sim::DiskEntry& e) { e.interfacePathReadable = false; }, false},
        {"USBFound get registry property error", [](sim::DiskEntry& e) { e.compatibleId.reset(); },
         true},
        // One character more than the 520-byte block holds with its two terminators.
        {"USBFound get registry property error",
         [](sim::DiskEntry& e) { e.compatibleId = "USBSTOR\\Disk" + std::string(259 - 12, 'x'); },
         true},
        {"USBFound get parent ID error", [](sim::DiskEntry& e) { e.hasParent = false; }, true},
        {"USBFound get device id error", [](sim::DiskEntry& e) { e.parentDeviceId.reset(); }, true},
        {"USBFound get device id error",
         [](sim::DiskEntry& e) { e.parentDeviceId = kProtect + std::string(160, 'X'); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DialogFixture f;
        f.devices.attach(Disk(kApp, "sim:/dev/sg240"), false);
        sim::DiskEntry broken = Disk(kProtect, "sim:/dev/sg241");
        c.breakIt(broken);
        f.devices.attach(broken, false);
        f.devices.attach(Disk(kOta, "sim:/dev/sg242"), false);
        CQuillPCISPDlg& dlg = f.start();
        // The device before the failure counts; the one after it is looked at only when the
        // enumeration goes on.
        std::vector<std::string> expected{"VID:6E39 PID:7C15",
                                          "SN:QP0000000001",
                                          "Open Ostrel USB device Passed.",
                                          "Run Code at Application/OTA Code",
                                          "Run Code at Application Code",
                                          c.line};
        // Only when enumeration goes on is the OTA disk classified. Being classified last, it
        // leaves the application flag at 0.
        if (!c.stops)
            expected.insert(
                expected.end(),
                {"VID:6E39 PID:7C15", "SN:00000000EF320001", "Open Ostrel USB device Passed.",
                 "Run Code at Application/OTA Code", "Run Code at OTA Code"});
        // The Application disk was found before the failure, so the run ends "found" either way.
        expected.push_back("USB device found!");
        EXPECT_EQ(f.logLines(), expected);
        EXPECT_EQ(dlg.m_bApplicationCode, c.stops ? 1 : 0);
        // The broken disk is never opened, whichever step failed.
        EXPECT_EQ(f.devices.openCount("sim:/dev/sg241"), 0u);
        EXPECT_EQ(f.devices.openCount("sim:/dev/sg242"), c.stops ? 0u : 1u);
    }
}

TEST(DiscoveryFailures, NoInterfaceSetLogsOnlyTheHandleError) {
    DialogFixture f;
    f.devices.attach(Disk(kApp), false);
    f.devices.setEnumerationFails(true);
    CQuillPCISPDlg& dlg = f.start();
    // When enumeration itself fails, nothing else is logged, not even "not found".
    EXPECT_EQ(f.logLines(), std::vector<std::string>{"USBFound handle error"});
    EXPECT_EQ(dlg.m_wDevicePID, 0);
}

TEST(DiscoveryFailures, OpenFailureKeepsThePath) {
    DialogFixture f;
    sim::DiskEntry disk = Disk(kApp, "sim:/dev/sg245");
    disk.openable = false;
    f.devices.attach(disk, false);
    CQuillPCISPDlg& dlg = f.start();
    // The path of the disk that failed to open stays in m_szDevicePath, while the VID stays 0.
    EXPECT_EQ(dlg.m_szDevicePath, "sim:/dev/sg245");
    EXPECT_EQ(dlg.m_wDeviceVID, 0);
}

TEST(DiscoveryFailures, PathTooLongForTheDescriptorIsSkippedNotTruncated) {
    DialogFixture f;
    // A 259-character path: 9 for "sim:/dev/" and 250 more.
    std::string longPath = "sim:/dev/" + std::string(250, 'p');
    f.devices.attach(Disk(kApp, longPath), false);
    CQuillPCISPDlg& dlg = f.start();
    EXPECT_EQ(dlg.m_szDevicePath, "");
    EXPECT_EQ(f.devices.openCount(longPath), 0u);
    EXPECT_EQ(dlg.m_wDevicePID, 0);
    // Index 2 follows the VID and SN lines; the disk is never opened, and no path is kept.
    EXPECT_EQ(f.logLines().at(2), "USBFound device path too long, skipped");
}

// The later Mask disk sets PID, VID and path. The Mask branch leaves the found and application
// flags alone, so both stay as the Application disk set them, and the log ends "found" although a
// Mask disk alone ends "not found".
TEST(DiscoveryMultiple, LastOpenedDeviceDecidesAndEarlierFlagsStay) {
    DialogFixture f;
    f.devices.attach(Disk(kApp, "sim:/dev/sg240"), false);
    f.devices.attach(Disk(kMask, "sim:/dev/sg241"), false);
    CQuillPCISPDlg& dlg = f.start();
    EXPECT_EQ(dlg.m_wDevicePID, PID_MASK_CODE);
    EXPECT_EQ(dlg.m_wDeviceVID, VID_LOADER);
    EXPECT_EQ(dlg.m_szDevicePath, "sim:/dev/sg241");
    // Set by the Application Code device and kept.
    EXPECT_EQ(dlg.m_bApplicationCode, 1);
    EXPECT_EQ(f.logLines().back(), "USB device found!");
}

// Only the first four characters count. Each is read as 0–9 or A–F, and anything else counts as 0,
// so "1g2Z" gives 1,0,2,0 = 0x1020 and "12345" gives 0x1234.
TEST(ParseHexWord, ReadsFourUppercaseDigitsAndCountsOthersAsZero) {
    EXPECT_EQ(ParseHexWord("6E39"), 0x6E39);
    EXPECT_EQ(ParseHexWord("ffff"), 0x0000);
    EXPECT_EQ(ParseHexWord("1g2Z"), 0x1020);
    EXPECT_EQ(ParseHexWord("12345"), 0x1234);
}

// Joins times copies of text; zero or a negative count gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The line holds 76 UTF-16 characters of the serial and never ends inside a character.
TEST(SerialLine, IsBoundedToTheLineBufferAtACharacterBoundary) {
    // UTF-8 bytes of one two-byte character and of one four-byte character that needs a surrogate
    // pair in UTF-16.
    const std::string eAcute = "\xC3\xA9";        // one UTF-16 character, two bytes
    const std::string grin = "\xF0\x9F\x98\x80";  // two UTF-16 characters, four bytes
    struct Case {
        std::string serial;
        std::string shown;
    };
    // 75 S plus the four-byte character would need 77 units, and the pair cannot be split at 76,
    // so it is dropped whole. 75 S plus two é fills 76 units exactly, with one é.
    const Case cases[] = {
        {std::string(100, 'S'), std::string(76, 'S')},
        {std::string(75, 'S') + eAcute + eAcute, std::string(75, 'S') + eAcute},
        {std::string(75, 'S') + grin, std::string(75, 'S')},
        // 120 characters: the parent identifier fits its 160 characters although its bytes
        // would not.
        {Repeat(eAcute, 120), Repeat(eAcute, 76)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        DialogFixture f;
        f.devices.attach(Disk("USB\\VID_6E39&PID_7C15\\" + c.serial), false);
        f.start();
        EXPECT_EQ(f.logLines().at(1), "SN:" + c.shown);
        EXPECT_EQ(f.dlg().m_bApplicationCode, 1);
    }
}

}  // namespace

namespace {

// The found product leaves and a disk takes its path before any listing has seen it: an open
// of the path reaches the newcomer only when it is the disk the listing showed there.
TEST(DiscoveryThenNewcomer, OnlyTheListedDiskOpensOnItsPath) {
    // The newcomer is the parent ID of the disk attached on the found product's path once the
    // product leaves. opens says whether a later open of that path should reach it.
    struct Case {
        const char* name;
        std::string newcomer;
        bool opens;
    };
    const Case cases[] = {
        {"AnotherMakersStick", "USB\\VID_0781&PID_5581\\STICK", false},
        {"AnotherUnitOfTheProduct", "USB\\VID_6E39&PID_7C15\\QP0000000002", false},
        {"TheProductAgain", kApp, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        f.devices.attach(Disk(kApp), false);
        CQuillPCISPDlg& dlg = f.start();
        ASSERT_EQ(dlg.m_bDeviceFound, 1);
        // The opens made during discovery are counted first, so the later check sees only the one
        // open made after the swap.
        std::size_t opens = f.devices.openCount(dlg.m_szDevicePath);
        f.devices.detach(dlg.m_szDevicePath, false);
        f.devices.attach(Disk(c.newcomer), false);

        // A disk of the same product with another serial is refused, so the open matches the whole
        // listed parent ID and not just VID and PID.
        EXPECT_EQ(dlg.GetPlatform().devices.open(dlg.m_szDevicePath).valid(), c.opens);
        EXPECT_EQ(f.devices.openCount(dlg.m_szDevicePath), opens + (c.opens ? 1 : 0));
    }
}

}  // namespace
