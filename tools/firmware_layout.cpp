// SPDX-License-Identifier: Apache-2.0
#include "tools/firmware_layout.h"

#include <algorithm>

#include "tools/crc32.h"

namespace sim {

namespace {

// A protected loader record carries these 32 bytes at its even offsets.
constexpr std::array<std::uint8_t, 32> kProtectSignature{
    0x90, 0xB0, 0xFB, 0xE0, 0xA3, 0xF9, 0x00, 0x12, 0x97, 0x44, 0x00, 0x20, 0xC2, 0x00, 0x22, 0xF8,
    0x01, 0x24, 0x30, 0x01, 0x26, 0x66, 0x01, 0x28, 0x9A, 0x01, 0x31, 0xCE, 0x01, 0x33, 0x02, 0x02,
};

// Sits at kDescriptorOffset and is followed by one command-level byte, five bytes in all.
constexpr std::array<std::uint8_t, 4> kDescriptorMagic{'Q', 'P', 'F', 'W'};

// Reads the last kCrcSize bytes as a little-endian value; the span must hold at least four bytes.
std::uint32_t storedCrc(std::span<const std::uint8_t> bytes) {
    auto at = bytes.size() - kCrcSize;
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Computes the CRC over everything except the last four bytes and stores it little-endian in them,
// the same order storedCrc reads. It must run after every other byte is final.
void seal(std::span<std::uint8_t> bytes) {
    std::uint32_t crc = crc32(bytes.first(bytes.size() - kCrcSize));
    for (std::size_t i = 0; i < kCrcSize; ++i)
        bytes[bytes.size() - kCrcSize + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// A size mismatch fails before any byte is read, and an all-0xFF span fails whatever its last four
// bytes hold.
bool intact(std::span<const std::uint8_t> bytes, std::size_t size) {
    if (bytes.size() != size) return false;
    // An erased area carries no integrity data at all.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; }))
        return false;
    return crc32(bytes.first(size - kCrcSize)) == storedCrc(bytes);
}

}  // namespace

// Overwrites bytes 64..68, so the body must hold at least 69 bytes and must be sealed afterwards,
// since the CRC covers these bytes.
void writeDescriptor(std::span<std::uint8_t> plainBody, CommandLevel level) {
    auto descriptor = plainBody.subspan(kDescriptorOffset, kDescriptorMagic.size() + 1);
    std::copy(kDescriptorMagic.begin(), kDescriptorMagic.end(), descriptor.begin());
    descriptor[kDescriptorMagic.size()] = static_cast<std::uint8_t>(level);
}

void sealMainBody(std::span<std::uint8_t> plainBody) {
    seal(plainBody);
}
void sealInfoPage(std::span<std::uint8_t> plainPage) {
    seal(plainPage);
}

bool mainBodyIntact(std::span<const std::uint8_t> plainBody) {
    return intact(plainBody, kMainBodySize);
}

bool infoPageIntact(std::span<const std::uint8_t> plainPage) {
    return intact(plainPage, kInfoPageSize);
}

// A 10-byte span, for example, gives those 10 bytes followed by 54 bytes of 0xFF; a longer span
// contributes only its first 64 bytes.
IdentityRecord recordOf(std::span<const std::uint8_t> plainBody) {
    IdentityRecord record;
    record.fill(0xFF);
    std::copy_n(plainBody.begin(), std::min(plainBody.size(), record.size()), record.begin());
    return record;
}

// A span too short for the magic and level byte, a wrong magic, or any level byte other than
// Current, including unknown values, all read as Antique.
CommandLevel commandLevelOf(std::span<const std::uint8_t> plainBody) {
    if (plainBody.size() < kDescriptorOffset + kDescriptorMagic.size() + 1)
        return CommandLevel::Antique;
    auto descriptor = plainBody.subspan(kDescriptorOffset);
    if (!std::equal(kDescriptorMagic.begin(), kDescriptorMagic.end(), descriptor.begin()))
        return CommandLevel::Antique;
    return descriptor[kDescriptorMagic.size()] == static_cast<std::uint8_t>(CommandLevel::Current)
               ? CommandLevel::Current
               : CommandLevel::Antique;
}

// The 32 signature bytes and 32 odd bytes, each 0x5A ^ i, fill all 64 bytes of the record.
IdentityRecord protectedLoaderRecord() {
    IdentityRecord record{};
    for (std::size_t i = 0; i < kProtectSignature.size(); ++i) {
        record[2 * i] = kProtectSignature[i];
        record[2 * i + 1] = static_cast<std::uint8_t>(0x5A ^ i);
    }
    return record;
}

// Only the even offsets are compared, so a record whose odd bytes differ still matches.
bool isProtectedLoaderRecord(const IdentityRecord& record) {
    for (std::size_t i = 0; i < kProtectSignature.size(); ++i)
        if (record[2 * i] != kProtectSignature[i]) return false;
    return true;
}

}  // namespace sim
