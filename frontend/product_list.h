// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/usb_identity.h"
#include "frontend/options.h"
#include "platform/device_system.h"

namespace sim {
class SimulatedDeviceSystem;
}

namespace frontend {

// A product among the present disks, as its USB identity shows it.
struct ListedProduct {
    CodeLocation location;
    std::uint16_t vid;
    std::uint16_t pid;
    std::string serial;
    std::string node;
    // Whether this user may open the node; a product marked Denied cannot be updated here.
    platform::NodeAccess access = platform::NodeAccess::Unknown;
    std::optional<std::string> port;  // its USB port, when the listing tells it
};

// The present disks that discovery takes for the product, from their identifiers alone: no
// disk is opened and nothing is sent. A disk whose identifiers cannot be read is left out.
// Whether each node may be opened is asked of the system, without opening it.
// Empty when the disks cannot be enumerated.
std::vector<ListedProduct> ListProducts(platform::DeviceSystem& devices);

// "Application Code", "OTA Code", "Protect_Code" or "Mask Code", as the log names them.
std::string_view CodeLocationName(CodeLocation location);

// --list: prints each product present, one per line (or as JSON events), and returns 0, or 3
// when there is none. A product this user may not open is marked "no access" (in JSON
// "access":"denied"), with the reason on `err`. With --simulate, `bus` is the simulated device
// system `devices` is.
int RunList(const Options& options, platform::DeviceSystem& devices,
            sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err);

}  // namespace frontend
