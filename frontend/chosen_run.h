// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "frontend/options.h"
#include "frontend/product_list.h"
#include "platform/device_system.h"

namespace sim {
class SimulatedDeviceSystem;
}

namespace frontend {

// The product --device and --serial choose among those listed: the one whose node and serial
// are the ones given (both when both are given). A line saying why there is none: no such
// product, more than one, or one whose USB port is not known (the run could not follow it
// through its restarts).
std::variant<ListedProduct, std::string> ChooseProduct(const std::vector<ListedProduct>& products,
                                                       const Options& options);

// The terminal run (--headless, --update, --check) bound to the product --device or --serial
// chooses, as RunHeadless runs it on the whole bus. The choice is made once, from the products
// present at the start, and the run then sees only that product's USB port: it follows the
// product through the restart between the two stages of an update, when its serial and node
// change, and the products on other ports are never opened. Exit status 3 with a line on `err`
// when the chosen product is not there. With --simulate, a comma-separated list puts one
// simulated product on each of the ports 1-1, 1-2, ... (as --all does).
int RunChosen(const Options& options, platform::DeviceSystem& devices,
              sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err,
              bool liveStatus = false);

}  // namespace frontend
