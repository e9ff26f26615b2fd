// SPDX-License-Identifier: Apache-2.0
#include "frontend/headless_run.h"

#include <algorithm>
#include <optional>

#include "app/quill_pcisp_app.h"
#include "frontend/simulation.h"
#include "frontend/update_driver.h"
#include "platform/headless/headless_window_system.h"
#include "platform/terminal/event_printer.h"
#include "platform/terminal/json_event_printer.h"
#include "platform/terminal/live_status.h"
#include "platform/terminal/terminal_waiter.h"
#include "res/embedded_resources.h"
#include "sim/request_trace.h"

namespace frontend {

namespace {

int InterruptStatus(int signal) {
    return 128 + signal;
}

}  // namespace

std::optional<int> RunDialog(const Options& options,
                             platform::headless::HeadlessWindowSystem& windows,
                             platform::DeviceSystem& devices, sim::SimulatedDeviceSystem* bus,
                             std::ostream& out, std::ostream& err, bool liveStatus,
                             const std::function<int(std::optional<int>)>& exitStatus,
                             std::shared_ptr<sim::Product>* productOut) {
    windows.setTimerPeriod(options.tickMs);

    // What the dialog shows goes out as text lines, with a status line when a person watches
    // a terminal, or as JSON lines.
    platform::terminal::EventPrinter text(windows, out);
    std::optional<platform::terminal::JsonEventPrinter> json;
    std::optional<platform::terminal::LiveStatus> live;
    platform::headless::Observer* printer = &text;
    if (options.json)
        printer = &json.emplace(windows, out, options.port);
    else if (liveStatus)
        printer = &live.emplace(windows, text, err);

    std::shared_ptr<sim::Product> product;
    if (options.scenario && bus != nullptr) {
        auto started = StartSimulation(options, *bus, windows, err);
        if (!started) return kExitBadCommandLine;
        product = *started;
        if (productOut != nullptr) *productOut = product;
    }
    if (product && options.trace && (json || live)) {
        product->trace().setListener([&](const sim::TraceEntry& entry) {
            if (json) {
                auto length = std::min<std::size_t>(entry.cdbLength, entry.cdb.size());
                json->request(std::span(entry.cdb.data(), length), entry.dataIn != 0,
                              entry.transferLength);
            } else {
                live->printLine(sim::formatTraceLine(entry));
            }
        });
    }
    windows.watchDevices(devices);

    windows.addObserver(printer);
    std::unique_ptr<UpdateDriver> driver;
    if (options.update) {
        driver = std::make_unique<UpdateDriver>(windows, err);
        windows.addObserver(driver.get());
    }

    res::EmbeddedResources resources;
    platform::Platform platform{windows, devices, resources};
    CQuillPCISPApp app(platform);
    app.InitInstance();
    if (live) live->finish();
    out.flush();

    std::optional<int> status;
    if (driver && driver->outcome()) status = static_cast<int>(*driver->outcome());
    // The simulated product is saved however the run ended; a run that succeeded fails when
    // its product could not be saved.
    if (!SaveSimulation(options, product, err) && status && (*status == 0 || *status == 2))
        status = static_cast<int>(UpdateOutcome::Failed);
    if (json) {
        int shown = exitStatus ? exitStatus(status) : status.value_or(0);
        json->outcome(shown, OutcomeEventName(shown, options.update));
    }
    return status;
}

int RunHeadless(const Options& options, platform::DeviceSystem& devices,
                sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err,
                bool liveStatus) {
    platform::terminal::TerminalWaiter waiter(devices);
    platform::headless::HeadlessWindowSystem windows(&waiter);

    // An interrupt stops the requests, so an update it cut short reads as interrupted, not as
    // failed; an outcome it did not change stands.
    auto exitStatus = [&](std::optional<int> status) {
        bool cutShort = !status || *status == static_cast<int>(UpdateOutcome::Failed);
        if (waiter.quitSignal() != 0 && cutShort) return InterruptStatus(waiter.quitSignal());
        if (status) return *status;
        return options.update ? static_cast<int>(UpdateOutcome::Failed) : 0;
    };
    return exitStatus(RunDialog(options, windows, devices, bus, out, err, liveStatus, exitStatus));
}

}  // namespace frontend
