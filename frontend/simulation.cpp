#include "frontend/simulation.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "sim/fault_injection.h"
#include "sim/request_trace.h"
#include "sim/scenario.h"

namespace frontend {

std::optional<std::shared_ptr<sim::Product>> StartSimulation(const Options& options,
                                                             sim::SimulatedDeviceSystem& bus,
                                                             platform::Scheduler& scheduler,
                                                             std::ostream& err) {
    sim::ProductOptions productOptions;
    // A restart keeps the product away for three ticks.
    productOptions.restartDelayMs = 3 * static_cast<std::uint64_t>(options.tickMs);
    if (options.realisticTiming) {
        productOptions.latency = sim::OperationLatency::realistic();
        productOptions.busyWait = [](std::uint64_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
    }
    if (options.port) {
        // The products of a line: each on its own port and disk, with its own serial.
        char text[32];
        unsigned number = static_cast<unsigned>(options.portIndex + 1);
        productOptions.port = options.port;
        productOptions.diskPath = "sim:/dev/sg" + std::to_string(240 + options.portIndex);
        std::snprintf(text, sizeof text, "QP2612%06u", number);
        productOptions.serial = text;
        std::snprintf(text, sizeof text, "00000000EF32QP%02u", number % 100);
        productOptions.otaSerial = text;
    }
    std::string error;
    auto made =
        sim::makeScenario(options.scenario.value_or("none"), bus, scheduler, error, productOptions);
    if (!made) {
        err << "quill-pcisp: " << error << "\n";
        return std::nullopt;
    }
    std::shared_ptr<sim::Product> product = *made;
    if (!product) return product;
    for (const auto& text : options.faults) {
        // The options were checked when they were parsed.
        ScopedFault scoped = SplitFaultPort(text);
        if (scoped.port && scoped.port != options.port) continue;
        if (auto fault = sim::parseFault(scoped.rule, error)) product->faults().add(*fault);
    }
    if (options.trace)
        product->trace().setListener([&err](const sim::TraceEntry& entry) {
            err << sim::formatTraceLine(entry) << '\n' << std::flush;
        });
    return product;
}

}  // namespace frontend
