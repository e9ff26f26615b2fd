// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scheduler.h"
#include "sim/code_location.h"
#include "sim/product.h"
#include "sim/simulated_device_system.h"
#include "tools/firmware_layout.h"

namespace sim {

// Everything that makes a product the same product in a later run of the tool: what its
// memories hold, which boot ROM and serials it has, and whether it is still running (and
// where, with what its running code holds) or was left powered off.
struct ProductState {
    struct Memory {
        std::vector<std::uint8_t> main;
        std::vector<std::vector<std::uint8_t>> infoPages;
        bool operator==(const Memory&) const = default;
    };

    MaskVariant maskVariant = MaskVariant::V0210;
    std::string serial;
    std::string otaSerial;
    // Running: on the bus, or restarting into `location`. Otherwise powered off: the next
    // power-on starts where the memories select.
    bool running = false;
    CodeLocation location = CodeLocation::MaskCode;
    std::optional<std::uint8_t> keySlot;
    std::optional<IdentityRecord> imageRecord;
    Memory ef64;
    Memory ef32_0;

    bool operator==(const ProductState&) const = default;
};

ProductState stateOf(const Product& product);

// The product of `state` on `bus`: a running product comes on the bus in its location, a
// powered-off one is plugged in. `options` gives what belongs to this run (path, restart
// delay); the boot ROM and the serials come from the state.
std::shared_ptr<Product> restoreProduct(const ProductState& state, SimulatedDeviceSystem& bus,
                                        platform::Scheduler& scheduler,
                                        ProductOptions options = {});

}  // namespace sim
