// SPDX-License-Identifier: Apache-2.0
#include "sim/responder.h"

#include <algorithm>

#include "sim/command_acceptance.h"
#include "sim/command_identity.h"
#include "tools/block_cipher.h"
#include "tools/key_slots.h"

namespace sim {

namespace {

// The record and the descriptor: the first five cipher blocks of a main body.
constexpr std::size_t kHeadBytes = kDescriptorOffset + kCipherBlock;

// Writes the fixed-format response code, the sense key, the 10-byte additional length and the ASC.
// Byte 13 is not written.
void fail(platform::PassThroughRequest& request, std::uint8_t key, std::uint8_t asc) {
    request.scsiStatus = platform::kScsiStatusCheckCondition;
    request.sense[0] = 0x70;
    request.sense[2] = key;
    request.sense[7] = 10;
    request.sense[12] = asc;
}

// Moves the smaller of the asked length and the data size, or nothing without a buffer.
void reply(platform::PassThroughRequest& request, std::span<const std::uint8_t> data) {
    std::size_t moved = std::min<std::size_t>(request.dataTransferLength, data.size());
    if (request.dataBuffer == nullptr) moved = 0;
    std::copy_n(data.begin(), moved, request.dataBuffer);
    request.bytesTransferred = static_cast<std::uint32_t>(moved);
}

}  // namespace

// Keeps only what the responder needs from a memory: whether it is valid, its record and the
// command level of its main area.
Responder::Memory Responder::Memory::of(const EFlash& memory) {
    return {memory.valid(), memory.record(), commandLevelOf(memory.main())};
}

IdentityRecord Responder::Memory::erasedRecord() {
    IdentityRecord record;
    record.fill(0xFF);
    return record;
}

// Private constructor, so shared ownership is guaranteed, as attachAs and restartInto require.
std::shared_ptr<Responder> Responder::create(SimulatedDeviceSystem& bus,
                                             platform::Scheduler& scheduler, ProductOptions options,
                                             Memory ef64, Memory ef32_0) {
    return std::shared_ptr<Responder>(
        new Responder(bus, scheduler, std::move(options), ef64, ef32_0));
}

Responder::Responder(SimulatedDeviceSystem& bus, platform::Scheduler& scheduler,
                     ProductOptions options, Memory ef64, Memory ef32_0)
    : bus_(bus),
      scheduler_(scheduler),
      options_(std::move(options)),
      ef64_(ef64),
      ef32_0_(ef32_0) {}

void Responder::plugIn() {
    if (onBus_) return;
    ++epoch_;
    attachAs(bootSelection());
}

// Unlike Product, there is no pending location to clear. The epoch bump alone cancels a scheduled
// restart.
void Responder::unplug() {
    ++epoch_;
    leaveBus();
}

bool Responder::holdsOtaCode() const {
    return ef32_0_.programmed && !isProtectedLoaderRecord(ef32_0_.record);
}

// Unlike Product, any programmed EF32_0 that holds no OTA code boots Protect Code, without
// checking for a loader record.
CodeLocation Responder::bootSelection() const {
    if (ef64_.programmed) return CodeLocation::ApplicationCode;
    if (holdsOtaCode()) return CodeLocation::OtaCode;
    if (ef32_0_.programmed) return CodeLocation::ProtectCode;
    return CodeLocation::MaskCode;
}

// Every attach starts without a key slot or image record, and sets no port.
void Responder::attachAs(CodeLocation location) {
    location_ = location;
    keySlot_.reset();
    imageRecord_.reset();
    onBus_ = true;
    DiskEntry entry;
    entry.path = options_.diskPath;
    entry.parentDeviceId =
        parentDeviceId(usbIdentityOf(location),
                       location == CodeLocation::OtaCode ? options_.otaSerial : options_.serial);
    entry.target = shared_from_this();
    bus_.attach(std::move(entry));
}

void Responder::leaveBus() {
    if (!onBus_) return;
    onBus_ = false;
    bus_.detach(options_.diskPath);
}

// Same epoch scheme as Product::restartInto: the scheduled attach lands only if nothing has bumped
// the epoch and the responder is still off the bus.
void Responder::restartInto(CodeLocation location) {
    leaveBus();
    std::uint64_t epoch = ++epoch_;
    std::weak_ptr<Responder> self = weak_from_this();
    scheduler_.schedule(options_.restartDelayMs, [self, epoch, location] {
        auto responder = self.lock();
        if (responder && responder->epoch_ == epoch && !responder->onBus_)
            responder->attachAs(location);
    });
}

// Deciphers only the first kHeadBytes, which is enough for the record and the descriptor. Empty
// without a key, or when the body is shorter than that.
std::optional<std::vector<std::uint8_t>> Responder::headOf(
    std::span<const std::uint8_t> body) const {
    auto key = keySlot_ ? keyOfSlot(*keySlot_) : std::nullopt;
    if (!key || body.size() < kHeadBytes) return std::nullopt;
    return decipher(*key, body.first(kHeadBytes));
}

// When answerTime_ is set, the steady-clock time spent answering is added to it.
bool Responder::passThrough(platform::PassThroughRequest& request) {
    if (answerTime_ == nullptr) return answer(request);
    const auto start = std::chrono::steady_clock::now();
    const bool answered = answer(request);
    *answerTime_ += std::chrono::steady_clock::now() - start;
    return answered;
}

bool Responder::answer(platform::PassThroughRequest& request) {
    // Off the bus it returns false without setting request.failure.
    if (!onBus_) return false;
    request.scsiStatus = platform::kScsiStatusGood;
    request.bytesTransferred = 0;
    const EF64Dialect dialect =
        location_ == CodeLocation::ProtectCode ? EF64Dialect::Protect : EF64Dialect::MaskOta;
    const IspCommand* command = identifyCommand(
        std::span(request.cdb.data(), std::min<std::size_t>(request.cdbLength, 16)), dialect);
    // The level checked is the one stored for EF64, set by Memory::of or by a later program
    // command.
    if (command == nullptr || !acceptsCommand(location_, ef64_.level, *command)) {
        fail(request, 0x05, 0x20);
        return true;
    }
    std::span<const std::uint8_t> received;
    if (!request.dataIn && request.dataBuffer != nullptr)
        received = std::span(request.dataBuffer, request.dataTransferLength);
    // Every data-out command must carry exactly its transferLength, before any dispatch.
    if (command->direction == 0 && received.size() != command->transferLength) {
        fail(request, 0x05, 0x24);
        return true;
    }
    const std::uint8_t byte2 = request.cdb[2];
    const IspCommand* const c = command;

    if (c == &ISP_CMD_MASK_QUERY) {
        reply(request, maskQueryReply(options_.maskVariant));
    } else if (c == &ISP_CMD_SELECT_AES_KEY) {
        bool present = keyOfSlot(byte2).has_value();
        if (location_ == CodeLocation::MaskCode && options_.maskVariant == MaskVariant::V0110 &&
            byte2 == kSlotMaskProbe)
            present = false;
        if (!present) {
            fail(request, 0x05, 0x24);
            return true;
        }
        keySlot_ = byte2;
    } else if (c == &ISP_CMD_READ_FW_INFO) {
        reply(request, (location_ == CodeLocation::OtaCode ? ef32_0_ : ef64_).record);
    } else if (c == &ISP_CMD_READ_EF32_0_INFO) {
        reply(request, ef32_0_.record);
    } else if (c == &ISP_CMD_SEND_IMAGE_HEAD) {
        auto head = headOf(received.subspan(kLeadInSize));
        if (!head) {
            fail(request, 0x05, 0x2C);
            return true;
        }
        imageRecord_ = recordOf(*head);
    } else if (c == &ISP_CMD_READ_IMAGE_INFO) {
        if (!imageRecord_) {
            fail(request, 0x05, 0x2C);
            return true;
        }
        reply(request, *imageRecord_);
    } else if (c == &ISP_CMD_ERASE_EF64_MAIN) {
        // EF64 becomes unprogrammed, so the next boot selection skips it.
        ef64_ = Memory{};
    } else if (c == &ISP_CMD_PROGRAM_EF64_MAIN_PROTECT ||
               c == &ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA || c == &ISP_CMD_PROGRAM_EF32_0_MAIN) {
        auto head = headOf(received);
        if (!head) {
            fail(request, 0x05, 0x2C);
            return true;
        }
        Memory& memory = c == &ISP_CMD_PROGRAM_EF32_0_MAIN ? ef32_0_ : ef64_;
        // A program marks the memory valid from the deciphered head alone: the record and the
        // command level both come from it.
        memory = {true, recordOf(*head), commandLevelOf(*head)};
    } else if (c == &ISP_CMD_JUMP_EF64) {
        restartInto(ef64_.programmed ? CodeLocation::ApplicationCode : bootSelection());
    } else if (c == &ISP_CMD_JUMP_EF32 || c == &ISP_CMD_EXECUTE) {
        restartInto(holdsOtaCode() ? CodeLocation::OtaCode : bootSelection());
    }
    // Information pages, their erase and every checksum: accepted as they come.
    if (!request.dataIn) request.bytesTransferred = static_cast<std::uint32_t>(received.size());
    return true;
}

std::shared_ptr<Responder> replaceWithResponder(Product& product, SimulatedDeviceSystem& bus,
                                                platform::Scheduler& scheduler) {
    // Unplugging first frees the disk path and cancels the product's pending restart before the
    // responder attaches there.
    product.unplug();
    auto responder =
        Responder::create(bus, scheduler, product.options(), Responder::Memory::of(product.ef64()),
                          Responder::Memory::of(product.ef32_0()));
    // The responder boots from the snapshots by its own boot selection.
    responder->plugIn();
    return responder;
}

}  // namespace sim
