// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace usb_product {

// USB Mass Storage Bulk-Only Transport: every command comes in a 31-byte command block
// wrapper on the bulk-out endpoint and ends with a 13-byte status wrapper on the bulk-in one.
inline constexpr std::size_t kCommandWrapperSize = 31;
inline constexpr std::size_t kStatusWrapperSize = 13;

enum class CommandStatus : std::uint8_t { Passed = 0, Failed = 1, PhaseError = 2 };

struct CommandWrapper {
    std::uint32_t tag = 0;
    std::uint32_t dataTransferLength = 0;
    bool dataIn = false;
    std::uint8_t lun = 0;
    std::uint8_t cdbLength = 0;
    std::array<std::uint8_t, 16> cdb{};
};

// The command of a valid and meaningful wrapper: 31 bytes, the signature, LUN 0 and a command
// block of 1 to 16 bytes. Nothing for anything else.
std::optional<CommandWrapper> parseCommandWrapper(std::span<const std::uint8_t> bytes);

std::array<std::uint8_t, kStatusWrapperSize> statusWrapper(std::uint32_t tag, std::uint32_t residue,
                                                           CommandStatus status);

}  // namespace usb_product
