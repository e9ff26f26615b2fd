// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <ostream>

#include "frontend/options.h"
#include "platform/device_system.h"

namespace sim {
class SimulatedDeviceSystem;
}

namespace frontend {

// Runs `run` on `devices`, or with --record on a recorder in front of them that writes the
// session to the file, put in place when the run has ended (also by SIGINT or SIGTERM). With
// --simulate, `bus` is the simulated device system `devices` refers to. Returns the run's
// exit status, or 64 with the reason on `err` when the file cannot be written at all.
int WithRecording(const Options& options, platform::DeviceSystem& devices,
                  sim::SimulatedDeviceSystem* bus, std::ostream& err,
                  const std::function<int(platform::DeviceSystem&)>& run);

}  // namespace frontend
