// SPDX-License-Identifier: Apache-2.0
#include "sim/product.h"

#include <algorithm>
#include <initializer_list>

#include "sim/command_acceptance.h"
#include "tools/block_cipher.h"
#include "tools/key_slots.h"

namespace sim {

namespace {

// Sense keys and additional sense codes of the fixed-format sense data.
struct Sense {
    // Sense key, additional sense code and its qualifier, written into bytes 2, 12 and 13 of the
    // fixed-format sense data by passThrough.
    std::uint8_t key;
    std::uint8_t asc;
    std::uint8_t ascq;
};
constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
constexpr Sense kInvalidField{0x05, 0x24, 0x00};
constexpr Sense kSequenceError{0x05, 0x2C, 0x00};
constexpr Sense kMiscompare{0x0E, 0x1D, 0x00};
constexpr Sense kTargetFailure{0x04, 0x44, 0x00};

}  // namespace

// The result of one command. The factories set at most one of the three parts, and passThrough
// reads them in order: a failure wins, then the reply bytes, then a restart once the answer is
// filled in.
struct Product::Outcome {
    std::optional<Sense> failure;
    std::vector<std::uint8_t> dataIn;
    std::optional<CodeLocation> restartInto;

    static Outcome good() { return {}; }
    static Outcome fail(Sense sense) { return {sense, {}, std::nullopt}; }
    static Outcome reply(std::vector<std::uint8_t> data) {
        return {std::nullopt, std::move(data), std::nullopt};
    }
    static Outcome restart(CodeLocation location) { return {std::nullopt, {}, location}; }
};

// The constructor is private, so a product exists only inside a shared_ptr. attachAs needs
// shared_from_this and restartInto needs weak_from_this, and both require a shared owner.
std::shared_ptr<Product> Product::create(SimulatedDeviceSystem& bus, platform::Scheduler& scheduler,
                                         ProductOptions options) {
    return std::shared_ptr<Product>(new Product(bus, scheduler, std::move(options)));
}

Product::Product(SimulatedDeviceSystem& bus, platform::Scheduler& scheduler, ProductOptions options)
    : bus_(bus), scheduler_(&scheduler), options_(std::move(options)) {}

// Bumping the epoch makes any restart still scheduled from an earlier run find a different epoch
// and do nothing.
void Product::plugIn() {
    if (onBus_) return;
    ++epoch_;
    attachAs(bootSelection());
}

// The epoch is bumped before leaving the bus, so a scheduled comeBack is dropped. Clearing
// pendingRestart_ makes running() report false.
void Product::unplug() {
    ++epoch_;
    pendingRestart_.reset();
    leaveBus();
}

// Unlike plugIn, this keeps the key slot and image record handed in, so a resumed session can go
// on where it stopped.
void Product::resume(CodeLocation location, std::optional<std::uint8_t> keySlot,
                     std::optional<IdentityRecord> imageRecord) {
    if (onBus_) return;
    ++epoch_;
    attachAs(location, keySlot, std::move(imageRecord));
}

// The OTA Code reports otaSerial. Every other location reports serial.
std::string Product::parentDeviceId() const {
    return sim::parentDeviceId(usbIdentityOf(location_), location_ == CodeLocation::OtaCode
                                                             ? options_.otaSerial
                                                             : options_.serial);
}

// EF32_0 holds either OTA code or the protected loader, told apart by its record. These two checks
// never both hold.
bool Product::holdsOtaCode() const {
    return ef32_0_.valid() && !isProtectedLoaderRecord(ef32_0_.record());
}

bool Product::holdsProtectedLoader() const {
    return ef32_0_.valid() && isProtectedLoaderRecord(ef32_0_.record());
}

// The first match wins. For example, a valid EF64 boots Application Code even when EF32_0 also
// holds OTA code.
CodeLocation Product::bootSelection() const {
    if (ef64_.valid()) return CodeLocation::ApplicationCode;
    if (holdsOtaCode()) return CodeLocation::OtaCode;
    if (holdsProtectedLoader()) return CodeLocation::ProtectCode;
    return CodeLocation::MaskCode;
}

// Every attach ends any pending restart. The target handed to the bus is this product, which is
// why create must have made it shared.
void Product::attachAs(CodeLocation location, std::optional<std::uint8_t> keySlot,
                       std::optional<IdentityRecord> imageRecord) {
    location_ = location;
    pendingRestart_.reset();
    keySlot_ = keySlot;
    imageRecord_ = std::move(imageRecord);
    onBus_ = true;
    DiskEntry entry;
    entry.path = options_.diskPath;
    entry.parentDeviceId = parentDeviceId();
    entry.port = options_.port;
    entry.target = shared_from_this();
    bus_.attach(std::move(entry));
}

// The guard keeps a second call from detaching the disk path twice.
void Product::leaveBus() {
    if (!onBus_) return;
    onBus_ = false;
    bus_.detach(options_.diskPath);
}

// The product leaves the bus at once and comes back after restartDelayMs. The callback holds a
// weak pointer, so a destroyed product is skipped. It also lands only if no unplug, plugIn or
// resume has bumped the epoch and the product is still off the bus. pendingRestart_ keeps
// running() true and runningLocation() on the target until then.
void Product::restartInto(CodeLocation location) {
    leaveBus();
    std::uint64_t epoch = ++epoch_;
    pendingRestart_ = location;
    std::weak_ptr<Product> self = weak_from_this();
    scheduler_->schedule(options_.restartDelayMs, [self, epoch, location] {
        auto product = self.lock();
        if (product && product->epoch_ == epoch && !product->onBus_) product->comeBack(location);
    });
}

// The return port is used once and then dropped, so later restarts stay on the new port. attachAs
// with its defaults clears the key slot and the image record.
void Product::comeBack(CodeLocation location) {
    if (options_.returnPort) {
        options_.port = *options_.returnPort;
        options_.returnPort.reset();
    }
    attachAs(location);
}

// Only the Protect Code decodes EF64 commands with the Protect dialect. Mask, OTA and Application
// Code all share the MaskOta one.
EF64Dialect Product::dialect() const {
    return location_ == CodeLocation::ProtectCode ? EF64Dialect::Protect : EF64Dialect::MaskOta;
}

// The level comes from EF64's main contents, so programming or erasing EF64 changes which commands
// are accepted.
CommandLevel Product::applicationLevel() const {
    return commandLevelOf(ef64_.main());
}

bool Product::accepts(const IspCommand& command) const {
    return acceptsCommand(location_, applicationLevel(), command);
}

// Returns false when the request does not complete, with request.failure set. Returns true when
// the device answered, even with CHECK CONDITION.
bool Product::passThrough(platform::PassThroughRequest& request) {
    if (!onBus_) {
        request.failure = platform::FailureKind::Gone;
        return false;
    }
    // Status, sense and byte count are reset first, so no value from an earlier use of the request
    // survives.
    request.scsiStatus = platform::kScsiStatusGood;
    request.sense.fill(0);
    request.bytesTransferred = 0;

    // The CDB is clamped to the array's size, so a larger cdbLength cannot read past it.
    std::span<const std::uint8_t> cdb(request.cdb.data(),
                                      std::min<std::size_t>(request.cdbLength, request.cdb.size()));
    // Data-out bytes are copied, so a Corrupt fault damages this copy and not the caller's buffer.
    std::vector<std::uint8_t> received;
    if (!request.dataIn && request.dataBuffer != nullptr)
        received.assign(request.dataBuffer, request.dataBuffer + request.dataTransferLength);
    // Each request is traced before any fault acts, so failed requests still appear, with the data
    // as the host sent it.
    TraceEntry entry;
    std::copy(cdb.begin(), cdb.end(), entry.cdb.begin());
    entry.cdbLength = static_cast<std::uint8_t>(cdb.size());
    entry.dataIn = request.dataIn;
    entry.transferLength = request.dataTransferLength;
    trace_.record(entry, received);

    const IspCommand* command = identifyCommand(cdb, dialect());
    // Only identified commands take a fault, so an unknown opcode never uses up a fault's count.
    std::optional<FaultKind> fault = command ? faults_.take(command->name) : std::nullopt;
    // These two fail the request itself and leave status and sense untouched.
    if (fault == FaultKind::Transport || fault == FaultKind::Timeout) {
        request.failure = fault == FaultKind::Timeout ? platform::FailureKind::TimeOut
                                                      : platform::FailureKind::Transport;
        return false;
    }
    // Flips bit 4 of the middle byte. For a 512-byte transfer that is byte 256. An empty transfer
    // is left alone.
    if (fault == FaultKind::Corrupt && !received.empty()) received[received.size() / 2] ^= 0x10;

    Outcome outcome;
    // An injected rejection happens whether or not the command would be accepted. In the Unplug
    // branch, command is non-null because faults are taken only for identified commands.
    if (fault == FaultKind::CheckCondition) {
        outcome = Outcome::fail(kTargetFailure);
    } else if (fault == FaultKind::Unplug) {
        // Power goes while the data is being written: half of it lands.
        if (accepts(*command) && command->direction == 0 && command->transferLength != 0)
            execute(*command, request, received, true);
        unplug();
        request.failure = platform::FailureKind::Gone;
        return false;
    } else if (command == nullptr || !accepts(*command)) {
        outcome = Outcome::fail(kInvalidOpcode);
    } else {
        // For example, with programMsPerKiB of 4, a 1500-byte program rounds up to 2 KiB and waits
        // 8 ms.
        outcome = execute(*command, request, received, false);
        // The eFlash works only for a command it carries out; a refusal comes at once.
        if (std::uint64_t busy = latencyOf(*command, received.size());
            busy != 0 && !outcome.failure && options_.busyWait)
            options_.busyWait(busy);
    }

    // Response code 0x70 is current fixed-format sense. Byte 7 gives 10 more bytes after byte 7,
    // which reaches bytes 12 and 13.
    if (outcome.failure) {
        request.scsiStatus = platform::kScsiStatusCheckCondition;
        request.sense[0] = 0x70;
        request.sense[2] = outcome.failure->key;
        request.sense[7] = 10;
        request.sense[12] = outcome.failure->asc;
        request.sense[13] = outcome.failure->ascq;
        return true;
    }
    // Moves the smaller of what was asked and what there is, or nothing without a buffer. For
    // example, 36 asked of 36 available moves 36, or 18 under a Short fault. Corrupt XORs each
    // moved byte with 0x5A.
    if (request.dataIn) {
        std::size_t moved =
            std::min<std::size_t>(request.dataTransferLength, outcome.dataIn.size());
        if (request.dataBuffer == nullptr) moved = 0;
        if (fault == FaultKind::Short) moved /= 2;
        if (fault == FaultKind::Corrupt)
            for (std::size_t i = 0; i < moved; ++i) outcome.dataIn[i] ^= 0x5A;
        std::copy_n(outcome.dataIn.begin(), moved, request.dataBuffer);
        request.bytesTransferred = static_cast<std::uint32_t>(moved);
    } else {
        // A data-out request reports all the bytes it carried.
        request.bytesTransferred = static_cast<std::uint32_t>(received.size());
    }
    // The restart starts only after the reply is complete, so the host gets a GOOD answer before
    // the product leaves the bus.
    if (outcome.restartInto) restartInto(*outcome.restartInto);
    return true;
}

// Empty when no slot is selected or the selected slot has no key.
std::optional<std::vector<std::uint8_t>> Product::decipherReceived(
    std::span<const std::uint8_t> received) const {
    if (!keySlot_) return std::nullopt;
    auto key = keyOfSlot(*keySlot_);
    if (!key) return std::nullopt;
    return decipher(*key, received);
}

// Checks run in order: wrong direction or length, then no key slot, then a failed decipher. Each
// has its own sense. With cutShort only the first half of the plaintext is written; a 2048-byte
// plaintext keeps 1024 bytes. A page selects an information page; none selects the main area.
Product::Outcome Product::program(std::span<const std::uint8_t> received,
                                  std::uint32_t expectedLength,
                                  const platform::PassThroughRequest& request, bool cutShort,
                                  EFlash& memory, std::optional<std::size_t> page,
                                  EFlash::WriteMode mode) {
    if (request.dataIn || received.size() != expectedLength) return Outcome::fail(kInvalidField);
    if (!keySlot_) return Outcome::fail(kSequenceError);
    auto plain = decipherReceived(received);
    if (!plain) return Outcome::fail(kTargetFailure);
    if (cutShort) plain->resize(plain->size() / 2);
    if (page)
        memory.writeInfoPage(*page, *plain, mode);
    else
        memory.writeMain(*plain, mode);
    return Outcome::good();
}

// Commands are told apart by address, as execute does. Programming is charged per started KiB: 1
// byte counts as 1 KiB and 0 bytes as none. Commands not listed cost nothing.
std::uint64_t Product::latencyOf(const IspCommand& command, std::size_t received) const {
    const OperationLatency& l = options_.latency;
    auto is = [&command](std::initializer_list<const IspCommand*> commands) {
        return std::find(commands.begin(), commands.end(), &command) != commands.end();
    };
    if (&command == &ISP_CMD_ERASE_EF64_MAIN) return l.eraseMainMs;
    if (&command == &ISP_CMD_ERASE_EF64_INFO) return l.eraseInfoMs;
    if (is({&ISP_CMD_PROGRAM_EF64_MAIN_PROTECT, &ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA,
            &ISP_CMD_PROGRAM_EF64_INFO_PROTECT, &ISP_CMD_PROGRAM_EF64_INFO_MASK_OTA,
            &ISP_CMD_PROGRAM_EF32_0_MAIN, &ISP_CMD_PROGRAM_EF32_INFO}))
        return l.programMsPerKiB * ((received + 1023) / 1024);
    if (is({&ISP_CMD_CHECKSUM_EF64_MAIN, &ISP_CMD_CHECKSUM_EF64_INFO, &ISP_CMD_CHECKSUM_EF32_0_MAIN,
            &ISP_CMD_CHECKSUM_EF32_INFO}))
        return l.checksumMs;
    return 0;
}

Product::Outcome Product::execute(const IspCommand& command,
                                  const platform::PassThroughRequest& request,
                                  std::span<const std::uint8_t> received, bool cutShort) {
    // For key selection this byte is the slot; for EF32 information pages it is the page number.
    const std::uint8_t byte2 = request.cdb[2];
    auto check = [](bool intact) { return intact ? Outcome::good() : Outcome::fail(kMiscompare); };

    if (&command == &ISP_CMD_MASK_QUERY)
        return Outcome::reply(maskQueryReply(options_.maskVariant));
    // The V0110 boot ROM refuses the probe slot even when a key exists for it. A refused slot
    // leaves the previous selection in place.
    if (&command == &ISP_CMD_SELECT_AES_KEY) {
        bool present = keyOfSlot(byte2).has_value();
        if (location_ == CodeLocation::MaskCode && options_.maskVariant == MaskVariant::V0110 &&
            byte2 == kSlotMaskProbe)
            present = false;
        if (!present) return Outcome::fail(kInvalidField);
        keySlot_ = byte2;
        return Outcome::good();
    }
    if (&command == &ISP_CMD_READ_FW_INFO) {
        // The OTA Code reports EF32_0's record. Every other location reports EF64's.
        const EFlash& running = location_ == CodeLocation::OtaCode ? ef32_0_ : ef64_;
        IdentityRecord record = running.record();
        return Outcome::reply({record.begin(), record.end()});
    }
    if (&command == &ISP_CMD_READ_EF32_0_INFO) {
        IdentityRecord record = ef32_0_.record();
        return Outcome::reply({record.begin(), record.end()});
    }
    // The whole head must arrive at its exact size. Only the part after the lead-in is deciphered,
    // and its record replaces any earlier one.
    if (&command == &ISP_CMD_SEND_IMAGE_HEAD) {
        if (request.dataIn || received.size() != kImageHeadSize)
            return Outcome::fail(kInvalidField);
        if (!keySlot_) return Outcome::fail(kSequenceError);
        auto plain = decipherReceived(received.subspan(kLeadInSize));
        if (!plain) return Outcome::fail(kTargetFailure);
        imageRecord_ = recordOf(*plain);
        return Outcome::good();
    }
    if (&command == &ISP_CMD_READ_IMAGE_INFO) {
        if (!imageRecord_) return Outcome::fail(kSequenceError);
        return Outcome::reply({imageRecord_->begin(), imageRecord_->end()});
    }
    if (&command == &ISP_CMD_ERASE_EF64_MAIN) {
        ef64_.eraseMain();
        return Outcome::good();
    }
    if (&command == &ISP_CMD_ERASE_EF64_INFO) {
        ef64_.eraseInfoPages();
        return Outcome::good();
    }
    // EF64 writes use ClearBits and have their own erase commands. EF32_0 writes below use
    // EraseAndWrite and have no erase command here.
    if (&command == &ISP_CMD_PROGRAM_EF64_MAIN_PROTECT ||
        &command == &ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA)
        return program(received, kMainBodyLength, request, cutShort, ef64_, std::nullopt,
                       EFlash::WriteMode::ClearBits);
    // EF64 programming always targets information page 0. EF32 takes its page from byte 2, checked
    // against infoPageCount.
    if (&command == &ISP_CMD_PROGRAM_EF64_INFO_PROTECT ||
        &command == &ISP_CMD_PROGRAM_EF64_INFO_MASK_OTA)
        return program(received, kInfoPageLength, request, cutShort, ef64_, 0,
                       EFlash::WriteMode::ClearBits);
    if (&command == &ISP_CMD_CHECKSUM_EF64_MAIN) return check(ef64_.mainIntact());
    if (&command == &ISP_CMD_CHECKSUM_EF64_INFO) return check(ef64_.infoPageIntact(0));
    if (&command == &ISP_CMD_PROGRAM_EF32_0_MAIN)
        return program(received, kMainBodyLength, request, cutShort, ef32_0_, std::nullopt,
                       EFlash::WriteMode::EraseAndWrite);
    if (&command == &ISP_CMD_PROGRAM_EF32_INFO) {
        if (byte2 >= ef32_0_.infoPageCount()) return Outcome::fail(kInvalidField);
        return program(received, kInfoPageLength, request, cutShort, ef32_0_, byte2,
                       EFlash::WriteMode::EraseAndWrite);
    }
    if (&command == &ISP_CMD_CHECKSUM_EF32_0_MAIN) return check(ef32_0_.mainIntact());
    if (&command == &ISP_CMD_CHECKSUM_EF32_INFO) {
        if (byte2 >= ef32_0_.infoPageCount()) return Outcome::fail(kInvalidField);
        return check(ef32_0_.infoPageIntact(byte2));
    }
    // With no valid EF64, the jump lands wherever the memories select.
    if (&command == &ISP_CMD_JUMP_EF64)
        return Outcome::restart(ef64_.valid() ? CodeLocation::ApplicationCode : bootSelection());
    if (&command == &ISP_CMD_JUMP_EF32 || &command == &ISP_CMD_EXECUTE)
        return Outcome::restart(holdsOtaCode() ? CodeLocation::OtaCode : bootSelection());
    // A command accepted for this location but not handled above is refused as an unknown opcode.
    return Outcome::fail(kInvalidOpcode);
}

}  // namespace sim
