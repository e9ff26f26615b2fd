// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/simulated_device_system.h"
#include "sim/usb_product/bulk_only.h"

namespace usb_product {

// What the disk does with one wrapped command.
struct DiskReply {
    // Nothing when the command never completes (the device has no status to give).
    std::optional<CommandStatus> status;
    std::vector<std::uint8_t> dataIn;  // at most the host's transfer length
    std::uint32_t residue = 0;
};

struct DiskIdentity {
    std::string vendor;   // up to 8 characters
    std::string product;  // up to 16 characters
};

// A small blank disk that answers the commands a host sends to attach it, and hands the
// vendor commands (first byte 0xFF) to `vendor`, when there is one.
class ScsiDisk {
  public:
    ScsiDisk(DiskIdentity identity, sim::RequestTarget* vendor)
        : identity_(std::move(identity)), vendor_(vendor) {}

    // `dataOut` is what the host sent with a data-out command (empty otherwise).
    DiskReply execute(const CommandWrapper& command, std::span<const std::uint8_t> dataOut);

    std::size_t commandCount() const { return commands_; }
    std::size_t vendorCommandCount() const { return vendorCommands_; }

    static constexpr std::uint32_t kBlockSize = 512;
    static constexpr std::uint32_t kBlockCount = 256;

  private:
    DiskReply standard(const CommandWrapper& command);
    DiskReply vendor(const CommandWrapper& command, std::span<const std::uint8_t> dataOut);
    DiskReply fail(const CommandWrapper& command, std::uint8_t key, std::uint8_t asc);

    DiskIdentity identity_;
    sim::RequestTarget* vendor_;
    std::array<std::uint8_t, 18> sense_{};  // of the last failed command, for REQUEST SENSE
    std::size_t commands_ = 0;
    std::size_t vendorCommands_ = 0;
};

}  // namespace usb_product
