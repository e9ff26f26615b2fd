#include "frontend/headless_run.h"

#include "app/quill_pcisp_app.h"
#include "frontend/simulation.h"
#include "frontend/update_driver.h"
#include "platform/headless/headless_window_system.h"
#include "platform/terminal/event_printer.h"
#include "platform/terminal/terminal_waiter.h"
#include "res/embedded_resources.h"

namespace frontend {

namespace {

int InterruptStatus(int signal) {
    return 128 + signal;
}

}  // namespace

std::optional<int> RunDialog(const Options& options,
                             platform::headless::HeadlessWindowSystem& windows,
                             platform::DeviceSystem& devices, sim::SimulatedDeviceSystem* bus,
                             std::ostream& out, std::ostream& err,
                             std::shared_ptr<sim::Product>* productOut) {
    windows.setTimerPeriod(options.tickMs);

    std::shared_ptr<sim::Product> product;
    if (options.scenario && bus != nullptr) {
        auto started = StartSimulation(options, *bus, windows, err);
        if (!started) return kExitBadCommandLine;
        product = *started;
        if (productOut != nullptr) *productOut = product;
    }
    windows.watchDevices(devices);

    platform::terminal::EventPrinter printer(windows, out);
    windows.addObserver(&printer);
    std::unique_ptr<UpdateDriver> driver;
    if (options.update) {
        driver = std::make_unique<UpdateDriver>(windows, err);
        windows.addObserver(driver.get());
    }

    res::EmbeddedResources resources;
    platform::Platform platform{windows, devices, resources};
    CQuillPCISPApp app(platform);
    app.InitInstance();
    out.flush();

    std::optional<int> status;
    if (driver && driver->outcome()) status = static_cast<int>(*driver->outcome());
    // The simulated product is saved however the run ended; a run that succeeded fails when
    // its product could not be saved.
    if (!SaveSimulation(options, product, err) && status && (*status == 0 || *status == 2))
        status = static_cast<int>(UpdateOutcome::Failed);
    return status;
}

int RunHeadless(const Options& options, platform::DeviceSystem& devices,
                sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err) {
    platform::terminal::TerminalWaiter waiter(devices);
    platform::headless::HeadlessWindowSystem windows(&waiter);

    auto status = RunDialog(options, windows, devices, bus, out, err);
    // An interrupt stops the requests, so an update it cut short reads as interrupted, not as
    // failed; an outcome it did not change stands.
    bool cutShort = !status || *status == static_cast<int>(UpdateOutcome::Failed);
    if (waiter.quitSignal() != 0 && cutShort) return InterruptStatus(waiter.quitSignal());
    if (status) return *status;
    return options.update ? static_cast<int>(UpdateOutcome::Failed) : 0;
}

}  // namespace frontend
