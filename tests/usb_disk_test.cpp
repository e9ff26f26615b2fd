// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "device/isp_commands.h"
#include "sim/scenario.h"
#include "sim/simulated_device_system.h"
#include "sim/usb_product/bulk_only.h"
#include "sim/usb_product/scsi_disk.h"
#include "support/manual_scheduler.h"

namespace {

using usb_product::CommandStatus;
using usb_product::CommandWrapper;
using usb_product::ScsiDisk;

// wrapperBytes lays out a 31-byte command wrapper: 'USBC' in bytes 0–3, the tag and the transfer
// length little-endian at 4 and 8, 0x80 at 12 for data in, the LUN at 13, the command-block length
// at 14 and 0xFF as the first command-block byte at 15. Every other byte stays zero.
std::vector<std::uint8_t> wrapperBytes(std::uint32_t tag, std::uint32_t length, bool dataIn,
                                       std::uint8_t lun, std::uint8_t cdbLength) {
    std::vector<std::uint8_t> bytes(31, 0);
    const std::uint8_t head[] = {'U', 'S', 'B', 'C'};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    for (int i = 0; i < 4; ++i) {
        // Byte i takes bits 8i to 8i+7, so tag 0x01020304 becomes 04 03 02 01 in bytes 4–7.
        bytes[4 + i] = static_cast<std::uint8_t>(tag >> (8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    bytes[12] = dataIn ? 0x80 : 0x00;
    bytes[13] = lun;
    bytes[14] = cdbLength;
    bytes[15] = 0xFF;
    return bytes;
}

// Each bad case differs from a valid wrapper in one way only. So a rejection here pins down that
// one rule: the exact signature, exactly 31 bytes (30 and 32 both fail), LUN 0, and a
// command-block length of 1 to 16.
TEST(CommandWrapper, OnlyAWholeWrapperForLunZeroIsACommand) {
    auto good = usb_product::parseCommandWrapper(wrapperBytes(0x01020304, 4096, true, 0, 16));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->tag, 0x01020304u);
    EXPECT_EQ(good->dataTransferLength, 4096u);
    EXPECT_TRUE(good->dataIn);
    EXPECT_EQ(good->cdbLength, 16);
    EXPECT_EQ(good->cdb[0], 0xFF);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto badSignature = wrapperBytes(1, 0, false, 0, 6);
    // Changes the final 'C' to 'S', giving the signature that statusWrapper writes, which a
    // command wrapper must not accept.
    badSignature[3] = 'S';
    auto shortOne = wrapperBytes(1, 0, false, 0, 6);
    shortOne.pop_back();
    auto longOne = wrapperBytes(1, 0, false, 0, 6);
    longOne.push_back(0);
    const Case cases[] = {{"signature", badSignature},
                          {"30 bytes", shortOne},
                          {"32 bytes", longOne},
                          {"LUN 1", wrapperBytes(1, 0, false, 1, 6)},
                          {"empty command block", wrapperBytes(1, 0, false, 0, 0)},
                          {"17-byte command block", wrapperBytes(1, 0, false, 0, 17)}};
    for (const auto& c : cases) EXPECT_FALSE(usb_product::parseCommandWrapper(c.bytes)) << c.what;
}

// The 13-byte status is 'USBS', then the tag little-endian (0xA1B2C3D4 gives D4 C3 B2 A1), then
// the residue 0x200 as 00 02 00 00, then one status byte, which is 0x02 for PhaseError.
TEST(CommandWrapper, StatusCarriesTagResidueAndStatus) {
    auto status = usb_product::statusWrapper(0xA1B2C3D4, 0x200, CommandStatus::PhaseError);
    const std::array<std::uint8_t, 13> expected{'U',  'S',  'B',  'S',  0xD4, 0xC3, 0xB2,
                                                0xA1, 0x00, 0x02, 0x00, 0x00, 0x02};
    EXPECT_EQ(status, expected);
}

// Builds a wrapper directly, with no bytes and no parsing, under the fixed tag 7. The given
// command bytes are copied to the front of cdb, and cdbLength is their count.
CommandWrapper command(std::initializer_list<std::uint8_t> cdb, bool dataIn, std::uint32_t length) {
    CommandWrapper wrapper;
    wrapper.tag = 7;
    wrapper.dataIn = dataIn;
    wrapper.dataTransferLength = length;
    wrapper.cdbLength = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), wrapper.cdb.begin());
    return wrapper;
}

// The direction is data in only when isp.direction is 1. The length, the command-block length and
// the block itself (from BuildCdb with Tail::Zero) all come from the IspCommand, under tag 9.
CommandWrapper vendorCommand(const IspCommand& isp) {
    CommandWrapper wrapper;
    wrapper.tag = 9;
    wrapper.dataIn = isp.direction == 1;
    wrapper.dataTransferLength = isp.transferLength;
    wrapper.cdbLength = isp.cdbLength;
    wrapper.cdb = BuildCdb(isp, Tail::Zero);
    return wrapper;
}

// The disk in front of a product running its Application Code.
struct ProductDisk : testing::Test {
    // The scenario result is dereferenced at once, so "application-old" must be a scenario
    // makeScenario builds. The disk takes a raw pointer to the product, which the shared product
    // member keeps alive.
    ProductDisk() {
        std::string error;
        product = *sim::makeScenario("application-old", bus, clock, error);
        disk = std::make_unique<ScsiDisk>(usb_product::DiskIdentity{"Quill", "Flash Disk"},
                                          product.get());
    }
    // REQUEST SENSE (opcode 0x03) with an allocation of 18 and 18 bytes in; the reply must pass
    // and its data is the sense.
    std::vector<std::uint8_t> requestSense() {
        auto reply = disk->execute(command({0x03, 0, 0, 0, 18, 0}, true, 18), {});
        EXPECT_EQ(reply.status, CommandStatus::Passed);
        return reply.dataIn;
    }

    sim::SimulatedDeviceSystem bus;
    testing_support::ManualScheduler clock;
    std::shared_ptr<sim::Product> product;
    // Members are destroyed in reverse order, so the disk goes before the product it points to.
    std::unique_ptr<ScsiDisk> disk;
};

TEST_F(ProductDisk, VendorRepliesAndRejectionsComeFromTheProduct) {
    auto reply = disk->execute(vendorCommand(ISP_CMD_READ_FW_INFO), {});
    ASSERT_EQ(reply.status, CommandStatus::Passed);
    EXPECT_EQ(reply.residue, 0u);
    auto record = product->ef64().record();
    EXPECT_EQ(reply.dataIn, std::vector<std::uint8_t>(record.begin(), record.end()));

    // The boot ROM's query is not a command of the Application Code: CHECK CONDITION, and
    // the product's sense on the REQUEST SENSE that follows, once.
    reply = disk->execute(vendorCommand(ISP_CMD_MASK_QUERY), {});
    EXPECT_EQ(reply.status, CommandStatus::Failed);
    // No data moved, so the residue is the whole requested kMaskQueryLength.
    EXPECT_EQ(reply.residue, kMaskQueryLength);
    EXPECT_TRUE(reply.dataIn.empty());
    auto sense = requestSense();
    ASSERT_EQ(sense.size(), 18u);
    // Fixed-format sense: 0x70 response code, sense key 0x05 (ILLEGAL REQUEST) at byte 2, and 0x20
    // (invalid command operation code) at byte 12.
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[2], 0x05);
    EXPECT_EQ(sense[12], 0x20);
    // A second REQUEST SENSE sees sense key 0, so the product's sense is reported once and then
    // cleared.
    EXPECT_EQ(requestSense()[2], 0x00);
    // Both vendor commands count; the REQUEST SENSE commands in between do not.
    EXPECT_EQ(disk->vendorCommandCount(), 2u);
}

TEST_F(ProductDisk, AProductThatLeftTheBusGivesNoStatus) {
    product->unplug();
    // With the product gone, the reply carries no status value at all, not even Failed.
    EXPECT_FALSE(disk->execute(vendorCommand(ISP_CMD_READ_FW_INFO), {}).status);
}

// With no product behind it, the disk answers the standard commands itself. The residue is the
// requested length minus the bytes returned: INQUIRY with allocation 5 of 36 gives 5 bytes and
// residue 31, and MODE SENSE asking 192 gets a 4-byte reply and residue 188. READ(10) at block 255
// for 1 block passes, while 2 blocks run past the end and fail with residue 1024.
TEST(ScsiDiskAttach, CommandsAHostSendsToAttachADisk) {
    ScsiDisk disk({"Other", "USB Disk"}, nullptr);
    struct Case {
        const char* what;
        CommandWrapper wrapper;
        CommandStatus status;
        std::size_t dataIn;
        std::uint32_t residue;
    };
    const Case cases[] = {
        {"TEST UNIT READY", command({0x00, 0, 0, 0, 0, 0}, false, 0), CommandStatus::Passed, 0, 0},
        {"INQUIRY", command({0x12, 0, 0, 0, 36, 0}, true, 36), CommandStatus::Passed, 36, 0},
        {"INQUIRY, short allocation", command({0x12, 0, 0, 0, 5, 0}, true, 36),
         CommandStatus::Passed, 5, 31},
        {"INQUIRY with data out", command({0x12, 0, 0, 0, 36, 0}, false, 36),
         CommandStatus::PhaseError, 0, 36},
        {"READ CAPACITY(10)", command({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 8),
         CommandStatus::Passed, 8, 0},
        {"MODE SENSE(6)", command({0x1A, 0, 0x3F, 0, 192, 0}, true, 192), CommandStatus::Passed, 4,
         188},
        {"READ(10) of the last block", command({0x28, 0, 0, 0, 0, 255, 0, 0, 1, 0}, true, 512),
         CommandStatus::Passed, 512, 0},
        {"READ(10) past the end", command({0x28, 0, 0, 0, 0, 255, 0, 0, 2, 0}, true, 1024),
         CommandStatus::Failed, 0, 1024},
        {"PREVENT ALLOW MEDIUM REMOVAL", command({0x1E, 0, 0, 0, 1, 0}, false, 0),
         CommandStatus::Passed, 0, 0},
        {"WRITE(10)", command({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, false, 512), CommandStatus::Failed,
         0, 512},
        {"a vendor command", command({0xFF, 0xA0, 0x04}, true, 64), CommandStatus::Failed, 0, 64},
    };
    for (const auto& c : cases) {
        auto reply = disk.execute(c.wrapper, {});
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.dataIn.size(), c.dataIn) << c.what;
        EXPECT_EQ(reply.residue, c.residue) << c.what;
    }
    // Only the 0xFF command counts as a vendor command, even though it fails without a product.
    EXPECT_EQ(disk.vendorCommandCount(), 1u);

    // The capacity: last block 255 of 512 bytes.
    auto capacity = disk.execute(command({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 8), {});
    // Big-endian last block 255, then block length 0x00000200 = 512.
    EXPECT_EQ(capacity.dataIn, (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 2, 0}));
}

}  // namespace
