// SPDX-License-Identifier: Apache-2.0
#include "frontend/simulation.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "sim/fault_injection.h"
#include "sim/product_state.h"
#include "sim/request_trace.h"
#include "sim/scenario.h"
#include "sim/state_file.h"

namespace frontend {

namespace {

void TraceOn(sim::Product& product, std::ostream& err) {
    // Each trace entry is written as one line and flushed at once.
    product.trace().setListener([&err](const sim::TraceEntry& entry) {
        err << sim::formatTraceLine(entry) << '\n' << std::flush;
    });
}

}  // namespace

std::optional<std::shared_ptr<sim::Product>> StartSimulation(const Options& options,
                                                             sim::SimulatedDeviceSystem& bus,
                                                             platform::Scheduler& scheduler,
                                                             std::ostream& err) {
    sim::ProductOptions productOptions;
    // A restart keeps the product away for three ticks, unless told otherwise.
    productOptions.restartDelayMs =
        options.restartMs.value_or(3 * static_cast<std::uint64_t>(options.tickMs));
    if (options.realisticTiming) {
        productOptions.latency = sim::OperationLatency::realistic();
        // Realistic timing makes the product's operations actually sleep, so the run takes real
        // time.
        productOptions.busyWait = [](std::uint64_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
    }
    if (options.port) {
        // The products of a line: each on its own port and disk, with its own serial.
        char text[32];
        // Ports are numbered from the index: index 0 gives disk "sim:/dev/sg240", serial
        // "QP2612000001" and an OTA serial ending "QP01". The OTA number wraps at 100, so index 99
        // ends "QP00".
        unsigned number = static_cast<unsigned>(options.portIndex + 1);
        productOptions.port = options.port;
        productOptions.diskPath = "sim:/dev/sg" + std::to_string(240 + options.portIndex);
        std::snprintf(text, sizeof text, "QP2612%06u", number);
        productOptions.serial = text;
        std::snprintf(text, sizeof text, "00000000EF32QP%02u", number % 100);
        productOptions.otaSerial = text;
        // A move from this port sets where the product returns; with several, the last one listed
        // wins.
        for (const auto& text : options.moves)
            if (auto move = SplitPortMove(text); move && move->from == *options.port)
                productOptions.returnPort = move->to;
    }
    std::string error;
    std::shared_ptr<sim::Product> product;
    bool loaded = false;
    if (options.simulateState) {
        const std::string& path = *options.simulateState;
        sim::LoadedState file = sim::loadStateFile(path);
        // An absent state file is not an error and falls back to the scenario. One that exists but
        // cannot be read ends the start.
        if (!file.absent && !file.state) {
            err << "quill-pcisp: --simulate-state " << path << ": " << file.error << "\n";
            return std::nullopt;
        }
        // The product is saved there however the run ends: a folder that cannot take the
        // file is refused now, not after the update.
        if (std::string problem = sim::checkStateFolder(path); !problem.empty()) {
            err << "quill-pcisp: --simulate-state " << path << ": " << problem << "\n";
            return std::nullopt;
        }
        if (file.state) {
            product = sim::restoreProduct(*file.state, bus, scheduler, productOptions);
            loaded = true;
        }
    }
    // Without a loaded state the scenario builds the product, "none" when no scenario was given.
    if (!loaded) {
        auto made = sim::makeScenario(options.scenario.value_or("none"), bus, scheduler, error,
                                      productOptions);
        if (!made) {
            err << "quill-pcisp: " << error << "\n";
            return std::nullopt;
        }
        product = *made;
    }
    // A null product is returned as is, with no faults or trace attached.
    if (!product) return product;
    for (const auto& text : options.faults) {
        // The options were checked when they were parsed.
        ScopedFault scoped = SplitFaultPort(text);
        // A fault scoped to another port is skipped, while an unscoped one applies to every port's
        // product. A rule that fails to parse is dropped silently.
        if (scoped.port && scoped.port != options.port) continue;
        if (auto fault = sim::parseFault(scoped.rule, error)) product->faults().add(*fault);
    }
    if (options.trace) TraceOn(*product, err);
    return product;
}

void TakeOverSimulation(const Options& options, sim::Product& product,
                        platform::Scheduler& scheduler, std::ostream& err) {
    // Moves the product onto this scheduler and, with --trace, attaches the trace printer again.
    product.setScheduler(scheduler);
    if (options.trace) TraceOn(product, err);
}

void TakeOverOpenedProduct(const Options& options, sim::SimulatedDeviceSystem* bus,
                           const std::string& path, std::shared_ptr<sim::Product>& product,
                           platform::Scheduler& scheduler, std::ostream& err) {
    // Nothing changes without a bus, when the path's target is not a sim::Product, or when it is
    // the product already held. Otherwise that product moves to this scheduler and replaces the
    // caller's.
    auto found = bus ? std::dynamic_pointer_cast<sim::Product>(bus->targetOf(path)) : nullptr;
    if (!found || found == product) return;
    TakeOverSimulation(options, *found, scheduler, err);
    product = found;
}

bool SaveSimulation(const Options& options, const std::shared_ptr<sim::Product>& product,
                    std::ostream& err) {
    // Having nothing to save counts as success. A failed save is reported and returns false.
    if (!options.simulateState || !product) return true;
    std::string problem = sim::saveStateFile(*options.simulateState, sim::stateOf(*product));
    if (problem.empty()) return true;
    err << "quill-pcisp: --simulate-state " << *options.simulateState
        << ": the product was not saved: " << problem << "\n";
    return false;
}

}  // namespace frontend
