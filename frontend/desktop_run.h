// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <ostream>

#include "frontend/options.h"
#include "platform/device_system.h"

namespace sim {
class SimulatedDeviceSystem;
}

namespace frontend {

// Runs the dialog in its desktop window until it is closed; returns the exit status. Refuses
// with 64 when there is no display to open it on. With --simulate, `bus` is the simulated
// device system that `devices` refers to, and the window's context menu can unplug and plug
// in the simulated product.
int RunDesktop(int& argc, char** argv, const Options& options, platform::DeviceSystem& devices,
               sim::SimulatedDeviceSystem* bus, std::ostream& err);

// The run of RunDesktop in the Qt application that is already there. SIGINT and SIGTERM end
// it as the close box does; the simulated product, if any, is saved however it ends. 0, 1 when
// the product could not be saved, 128 and the signal's number after a signal.
int RunDesktopWindow(const Options& options, platform::DeviceSystem& devices,
                     sim::SimulatedDeviceSystem* bus, std::ostream& err);

}  // namespace frontend
