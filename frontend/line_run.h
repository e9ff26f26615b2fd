// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <ostream>

#include "frontend/options.h"
#include "platform/device_system.h"

namespace sim {
class SimulatedDeviceSystem;
}

namespace frontend {

// --headless --all: one dialog per USB port that holds a product, each on its own thread with
// its own host loop in real time, all sharing `devices` through one port hub. Every line a
// dialog prints carries its port; a summary table ends the run. With --simulate, `bus` is the
// simulated device system `devices` refers to, and each scenario of the list is a product on
// its own port. Returns the exit status of the whole line.
int RunLine(const Options& options, platform::DeviceSystem& devices,
            sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err);

}  // namespace frontend
