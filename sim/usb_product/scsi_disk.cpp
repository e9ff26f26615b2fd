// SPDX-License-Identifier: Apache-2.0
#include "sim/usb_product/scsi_disk.h"

#include <algorithm>

#include "platform/pass_through.h"

namespace usb_product {

namespace {

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kRequestSense = 0x03;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kModeSense6 = 0x1A;
constexpr std::uint8_t kPreventAllowMediumRemoval = 0x1E;
constexpr std::uint8_t kReadCapacity10 = 0x25;
constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kVendor = 0xFF;

constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kInvalidOpcode = 0x20;
constexpr std::uint8_t kLbaOutOfRange = 0x21;
constexpr std::uint8_t kInvalidField = 0x24;

// Folds the bytes big-endian, first byte highest: {0x01, 0x02} gives 258.
std::uint32_t be(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

// Writes the most significant byte first: 512 becomes 00 00 02 00.
void putBe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Fills width bytes starting at at, padding with spaces; longer text is cut to width.
void putPadded(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text,
               std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

// The reply of a command whose data goes to the host: cut to what the host asked for; a host
// that sends data or asks for none where the device has data to send is a phase error.
DiskReply dataInReply(const CommandWrapper& command, std::vector<std::uint8_t> data) {
    DiskReply reply;
    // The host declared a data-out stage, or a nonzero length with no data-in, for a command that
    // sends data, so nothing is sent and the whole length is residue.
    if (!command.dataIn && command.dataTransferLength != 0) {
        reply.status = CommandStatus::PhaseError;
        reply.residue = command.dataTransferLength;
        return reply;
    }
    // When the host asked for less than the device has, the data is cut to fit. Asking for 18 of a
    // 36-byte inquiry passes with 18 bytes and residue 0, while asking for 0 is a phase error.
    // Asking for 255 gives 36 bytes and residue 219.
    if (command.dataTransferLength < data.size()) {
        reply.status =
            command.dataTransferLength == 0 ? CommandStatus::PhaseError : CommandStatus::Passed;
        data.resize(command.dataTransferLength);
    } else {
        reply.status = CommandStatus::Passed;
    }
    reply.residue = command.dataTransferLength - static_cast<std::uint32_t>(data.size());
    reply.dataIn = std::move(data);
    return reply;
}

// A command without data: whatever the host meant to move is left over.
DiskReply noDataReply(const CommandWrapper& command) {
    return {CommandStatus::Passed, {}, command.dataTransferLength};
}

}  // namespace

DiskReply ScsiDisk::execute(const CommandWrapper& command, std::span<const std::uint8_t> dataOut) {
    ++commands_;
    DiskReply reply;
    // Counted even on a foreign disk with no vendor target; there the command falls through to
    // standard and fails as an invalid opcode.
    if (command.cdb[0] == kVendor) ++vendorCommands_;
    if (command.cdb[0] == kVendor && vendor_ != nullptr)
        reply = vendor(command, dataOut);
    else
        reply = standard(command);
    // A passing command clears the stored sense. REQUEST SENSE is left out because it reports the
    // sense and clears it itself.
    if (reply.status == CommandStatus::Passed && command.cdb[0] != kRequestSense) sense_.fill(0);
    return reply;
}

DiskReply ScsiDisk::fail(const CommandWrapper& command, std::uint8_t key, std::uint8_t asc) {
    // Builds fixed-format sense: response code 0x70, the sense key in byte 2, additional length 10
    // (18 bytes minus 8), and the additional sense code in byte 12.
    sense_.fill(0);
    sense_[0] = 0x70;
    sense_[2] = key;
    sense_[7] = 10;
    sense_[12] = asc;
    // A failed command moves no data, so the whole transfer length is residue.
    return {CommandStatus::Failed, {}, command.dataTransferLength};
}

DiskReply ScsiDisk::standard(const CommandWrapper& command) {
    const auto& cdb = command.cdb;
    switch (cdb[0]) {
        case kTestUnitReady:
        case kPreventAllowMediumRemoval:
            return noDataReply(command);
        case kRequestSense: {
            std::vector<std::uint8_t> sense(sense_.begin(), sense_.end());
            // With no stored error, a header-only no-error reply is built so the host still gets
            // well-formed sense.
            if (sense[0] == 0) {
                sense[0] = 0x70;
                sense[7] = 10;
            }
            // Cut to the allocation length in cdb byte 4.
            sense.resize(std::min<std::size_t>(sense.size(), cdb[4]));
            sense_.fill(0);
            return dataInReply(command, std::move(sense));
        }
        case kInquiry: {
            // Only standard inquiry is answered; a request with the vital product data bit of byte
            // 1 set is refused.
            if ((cdb[1] & 0x01) != 0) return fail(command, kIllegalRequest, kInvalidField);
            std::vector<std::uint8_t> data(36, 0);
            data[1] = 0x80;  // removable medium
            data[2] = 0x04;
            data[3] = 0x02;
            // Additional length: 36 bytes minus the 5-byte header gives 31.
            data[4] = 31;
            putPadded(data, 8, identity_.vendor, 8);
            putPadded(data, 16, identity_.product, 16);
            putPadded(data, 32, "1.00", 4);
            // The allocation length is the big-endian pair at bytes 3 and 4.
            data.resize(std::min<std::size_t>(data.size(), be({cdb.data() + 3, 2})));
            return dataInReply(command, std::move(data));
        }
        case kModeSense6: {
            // The header alone: no block descriptors, no pages, not write-protected.
            std::vector<std::uint8_t> data{3, 0, 0, 0};
            data.resize(std::min<std::size_t>(data.size(), cdb[4]));
            return dataInReply(command, std::move(data));
        }
        case kReadCapacity10: {
            std::vector<std::uint8_t> data(8);
            // Reports the last block address, 255, and a 512-byte block, so the disk holds 256
            // blocks, or 128 KiB.
            putBe32(data.data(), kBlockCount - 1);
            putBe32(data.data() + 4, kBlockSize);
            return dataInReply(command, std::move(data));
        }
        case kRead10: {
            std::uint32_t lba = be({cdb.data() + 2, 4});
            std::uint32_t blocks = be({cdb.data() + 7, 2});
            // Compared by subtraction so that lba plus blocks cannot overflow. With 256 blocks,
            // lba 250 may read up to 6 blocks, and 7 fails.
            if (lba > kBlockCount || blocks > kBlockCount - lba)
                return fail(command, kIllegalRequest, kLbaOutOfRange);
            // The disk is blank, so every read returns zeros.
            return dataInReply(command, std::vector<std::uint8_t>(blocks * kBlockSize, 0));
        }
        default:
            return fail(command, kIllegalRequest, kInvalidOpcode);
    }
}

DiskReply ScsiDisk::vendor(const CommandWrapper& command, std::span<const std::uint8_t> dataOut) {
    platform::PassThroughRequest request;
    request.cdb = command.cdb;
    request.cdbLength = command.cdbLength;
    request.dataIn = command.dataIn ? 1 : 0;
    request.dataTransferLength = command.dataTransferLength;
    // Sized to the host's transfer length. For data-out, the bytes the host actually sent are
    // copied in and the rest stays zero.
    std::vector<std::uint8_t> buffer(command.dataTransferLength, 0);
    if (!command.dataIn) std::copy(dataOut.begin(), dataOut.end(), buffer.begin());
    request.dataBuffer = buffer.empty() ? nullptr : buffer.data();

    DiskReply reply;
    // When the pass-through itself fails, the reply has no status, which the caller treats as a
    // command that never completed.
    if (!vendor_->passThrough(request)) return reply;
    // Bytes moved are clamped to the host's length so that the residue cannot wrap.
    std::uint32_t moved = std::min(request.bytesTransferred, command.dataTransferLength);
    reply.residue = command.dataTransferLength - moved;
    if (request.scsiStatus != platform::kScsiStatusGood) {
        // The target's sense is kept for a following REQUEST SENSE, and the failure reports the
        // whole length as residue.
        std::copy_n(request.sense.begin(), sense_.size(), sense_.begin());
        reply.status = CommandStatus::Failed;
        reply.residue = command.dataTransferLength;
        return reply;
    }
    reply.status = CommandStatus::Passed;
    // Only the bytes actually moved are returned to the host.
    if (command.dataIn) reply.dataIn.assign(buffer.begin(), buffer.begin() + moved);
    return reply;
}

}  // namespace usb_product
