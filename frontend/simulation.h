// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <optional>
#include <ostream>

#include "frontend/options.h"
#include "platform/scheduler.h"
#include "sim/product.h"
#include "sim/simulated_device_system.h"

namespace frontend {

// The simulated product of --simulate, in its scenario's state or, with --simulate-state, as
// its file holds it when the file exists; with the faults of --fault and the request trace of
// --trace on `err`. A null product for the scenario "none"; nothing, with the reason on `err`,
// when the scenario cannot be built or the state file cannot be read or later written.
std::optional<std::shared_ptr<sim::Product>> StartSimulation(const Options& options,
                                                             sim::SimulatedDeviceSystem& bus,
                                                             platform::Scheduler& scheduler,
                                                             std::ostream& err);

// The simulated product that moved to the port of a line's dialog becomes that dialog's: its
// restarts run on `scheduler`, the dialog's host, and with --trace its requests go to `err`.
// Called on the dialog's thread before the dialog sends the product anything.
void TakeOverSimulation(const Options& options, sim::Product& product,
                        platform::Scheduler& scheduler, std::ostream& err);

// For a line dialog's opens: takes over (as above) the simulated product behind an opened path
// when it is not `product` yet, and makes it `product`. Nothing without a bus.
void TakeOverOpenedProduct(const Options& options, sim::SimulatedDeviceSystem* bus,
                           const std::string& path, std::shared_ptr<sim::Product>& product,
                           platform::Scheduler& scheduler, std::ostream& err);

// Ends the run of the simulated product: with --simulate-state, saves it to its file. False,
// with the reason on `err`, when it could not be saved.
bool SaveSimulation(const Options& options, const std::shared_ptr<sim::Product>& product,
                    std::ostream& err);

}  // namespace frontend
