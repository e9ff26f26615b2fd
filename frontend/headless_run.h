#pragma once

#include <memory>
#include <optional>
#include <ostream>

#include "frontend/options.h"
#include "platform/device_system.h"

namespace sim {
class Product;
class SimulatedDeviceSystem;
}  // namespace sim

namespace platform::headless {
class HeadlessWindowSystem;
}

namespace frontend {

// Runs the dialog on the terminal in real time until it is closed, interrupted, or (with
// --update) the update has an outcome. Returns the exit status. With --simulate, `bus` is the
// simulated device system that `devices` refers to.
int RunHeadless(const Options& options, platform::DeviceSystem& devices,
                sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err);

// The run of RunHeadless on a headless host of the caller's, whatever its clock: the events
// printed on `out`, and with --update the driver that presses "Update F/W". The exit status of
// the update's outcome or of a bad scenario; nothing when the dialog ended otherwise. The
// simulated product, if any, is handed to `product`.
std::optional<int> RunDialog(const Options& options,
                             platform::headless::HeadlessWindowSystem& windows,
                             platform::DeviceSystem& devices, sim::SimulatedDeviceSystem* bus,
                             std::ostream& out, std::ostream& err,
                             std::shared_ptr<sim::Product>* product = nullptr);

}  // namespace frontend
