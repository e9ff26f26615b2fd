#include "frontend/simulation.h"

#include "sim/fault_injection.h"
#include "sim/product_state.h"
#include "sim/request_trace.h"
#include "sim/scenario.h"
#include "sim/state_file.h"

namespace frontend {

std::optional<std::shared_ptr<sim::Product>> StartSimulation(const Options& options,
                                                             sim::SimulatedDeviceSystem& bus,
                                                             platform::Scheduler& scheduler,
                                                             std::ostream& err) {
    sim::ProductOptions productOptions;
    // A restart keeps the product away for three ticks.
    productOptions.restartDelayMs = 3 * static_cast<std::uint64_t>(options.tickMs);
    std::string error;
    std::shared_ptr<sim::Product> product;
    bool loaded = false;
    if (options.simulateState) {
        const std::string& path = *options.simulateState;
        sim::LoadedState file = sim::loadStateFile(path);
        if (!file.absent && !file.state) {
            err << "quill-pcisp: --simulate-state " << path << ": " << file.error << "\n";
            return std::nullopt;
        }
        if (file.state) {
            product = sim::restoreProduct(*file.state, bus, scheduler, productOptions);
            loaded = true;
        } else if (std::string problem = sim::checkStateFolder(path); !problem.empty()) {
            err << "quill-pcisp: --simulate-state " << path << ": " << problem << "\n";
            return std::nullopt;
        }
    }
    if (!loaded) {
        auto made = sim::makeScenario(options.scenario.value_or("none"), bus, scheduler, error,
                                      productOptions);
        if (!made) {
            err << "quill-pcisp: " << error << "\n";
            return std::nullopt;
        }
        product = *made;
    }
    if (!product) return product;
    for (const auto& text : options.faults) {
        // The options were checked when they were parsed.
        if (auto fault = sim::parseFault(text, error)) product->faults().add(*fault);
    }
    if (options.trace)
        product->trace().setListener([&err](const sim::TraceEntry& entry) {
            err << sim::formatTraceLine(entry) << '\n' << std::flush;
        });
    return product;
}

bool SaveSimulation(const Options& options, const std::shared_ptr<sim::Product>& product,
                    std::ostream& err) {
    if (!options.simulateState || !product) return true;
    std::string problem = sim::saveStateFile(*options.simulateState, sim::stateOf(*product));
    if (problem.empty()) return true;
    err << "quill-pcisp: --simulate-state " << *options.simulateState
        << ": the product was not saved: " << problem << "\n";
    return false;
}

}  // namespace frontend
