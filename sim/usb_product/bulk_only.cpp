// SPDX-License-Identifier: Apache-2.0
#include "sim/usb_product/bulk_only.h"

#include <algorithm>

namespace usb_product {

namespace {

// Both signatures are compared as little-endian words, as le32 reads them.
constexpr std::uint32_t kCommandSignature = 0x43425355;  // "USBC"
constexpr std::uint32_t kStatusSignature = 0x53425355;   // "USBS"

std::uint32_t le32(std::span<const std::uint8_t> bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void putLe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Wrapper layout: signature 0..3, tag 4..7, transfer length 8..11, flags at 12 (bit 7 set means
// device to host), LUN in the low 4 bits of 13, command block length in the low 5 bits of 14,
// command block 15..30.
std::optional<CommandWrapper> parseCommandWrapper(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kCommandWrapperSize || le32(bytes.subspan(0, 4)) != kCommandSignature)
        return std::nullopt;
    CommandWrapper wrapper;
    wrapper.tag = le32(bytes.subspan(4, 4));
    wrapper.dataTransferLength = le32(bytes.subspan(8, 4));
    wrapper.dataIn = (bytes[12] & 0x80) != 0;
    wrapper.lun = bytes[13] & 0x0F;
    wrapper.cdbLength = bytes[14] & 0x1F;
    if (wrapper.lun != 0 || wrapper.cdbLength == 0 || wrapper.cdbLength > 16) return std::nullopt;
    // All 16 command block bytes are copied whatever cdbLength is. The meaningful part is the
    // first cdbLength bytes.
    std::copy_n(bytes.begin() + 15, 16, wrapper.cdb.begin());
    return wrapper;
}

// Builds the 13 status bytes: signature, the command's tag echoed, residue, and the status byte at
// 12.
std::array<std::uint8_t, kStatusWrapperSize> statusWrapper(std::uint32_t tag, std::uint32_t residue,
                                                           CommandStatus status) {
    std::array<std::uint8_t, kStatusWrapperSize> out{};
    putLe32(out.data(), kStatusSignature);
    putLe32(out.data() + 4, tag);
    putLe32(out.data() + 8, residue);
    out[12] = static_cast<std::uint8_t>(status);
    return out;
}

}  // namespace usb_product
