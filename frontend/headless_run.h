// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "app/update_events.h"
#include "frontend/options.h"
#include "platform/device_system.h"

namespace sim {
class Product;
class RequestTrace;
class SimulatedDeviceSystem;
}  // namespace sim

namespace platform::headless {
class HeadlessWindowSystem;
}

namespace frontend {

// Runs the dialog on the terminal in real time until it is closed, interrupted, or (with
// --update) the update has an outcome. Returns the exit status. With --simulate, `bus` is the
// simulated device system that `devices` refers to. With `liveStatus` (a person watches `out`
// and `err` on a terminal) a status line on `err` shows the banner and the progress.
int RunHeadless(const Options& options, platform::DeviceSystem& devices,
                sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err,
                bool liveStatus = false);

// The run of RunHeadless on a headless host of the caller's, whatever its clock: the events
// printed on `out`, and with --update the driver that presses "Update F/W". The exit status of
// the update's outcome or of a bad scenario; nothing when the dialog ended otherwise. With
// --json the last event is the outcome, with the exit status `exitStatus` makes of that
// (RunHeadless counts in an interrupt). The simulated product, if any, is handed to `product`.
// `observer`, when given, gets every event of the dialog too. With --trace and no simulated
// product, `trace` is where the requests come from.
std::optional<int> RunDialog(const Options& options,
                             platform::headless::HeadlessWindowSystem& windows,
                             platform::DeviceSystem& devices, sim::SimulatedDeviceSystem* bus,
                             std::ostream& out, std::ostream& err, bool liveStatus = false,
                             const std::function<int(std::optional<int>)>& exitStatus = {},
                             std::shared_ptr<sim::Product>* product = nullptr,
                             events::UpdateEvents* observer = nullptr,
                             sim::RequestTrace* trace = nullptr);

// A failed open or request as an event: the vendor command's name, "open" for an open.
events::RequestFailed FailureEvent(const platform::DeviceFailure& failure);

}  // namespace frontend
