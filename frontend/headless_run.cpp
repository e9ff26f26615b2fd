// SPDX-License-Identifier: Apache-2.0
#include "frontend/headless_run.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "app/quill_pcisp_app.h"
#include "device/isp_commands.h"
#include "frontend/check_driver.h"
#include "frontend/json_printer.h"
#include "frontend/refusals_told_once.h"
#include "frontend/simulation.h"
#include "frontend/status_line.h"
#include "frontend/text_printer.h"
#include "frontend/update_driver.h"
#include "platform/headless/headless_window_system.h"
#include "platform/record/recording_device_system.h"
#include "platform/terminal/terminal_waiter.h"
#include "res/embedded_resources.h"
#include "sim/request_trace.h"

namespace frontend {

namespace {

// The exit status of a run a signal ended: 128 and the signal's number.
constexpr int kFirstSignalStatus = 128;

int InterruptStatus(int signal) {
    return kFirstSignalStatus + signal;
}

// The width of the terminal on standard error; 0 when it is not a terminal.
int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace

events::RequestFailed FailureEvent(const platform::DeviceFailure& failure) {
    events::RequestFailed event;
    event.node = failure.node;
    event.kind = failure.kind;
    event.text = failure.text;
    if (failure.cdbLength == 0) {
        event.command = "open";
    } else if (const IspCommand* command =
                   FindIspCommand(failure.cdb.data(), failure.cdbLength, failure.dataLength)) {
        event.command = std::string(command->name);
    } else {
        auto length = std::min<std::size_t>(failure.cdbLength, failure.cdb.size());
        event.command = CdbHex(std::span(failure.cdb.data(), length));
    }
    return event;
}

std::optional<int> RunDialog(const Options& options,
                             platform::headless::HeadlessWindowSystem& windows,
                             platform::DeviceSystem& devices, sim::SimulatedDeviceSystem* bus,
                             std::ostream& out, std::ostream& err, bool liveStatus,
                             const std::function<int(std::optional<int>)>& exitStatus,
                             std::shared_ptr<sim::Product>* productOut,
                             events::UpdateEvents* observer, sim::RequestTrace* trace) {
    windows.setTimerPeriod(options.tickMs);
    // A recording stamps what passes with the tick it happened at.
    auto* recorder = dynamic_cast<platform::record::RecordingDeviceSystem*>(&devices);
    if (recorder != nullptr) recorder->setTickSource([&windows] { return windows.ticks(); });
    // Nothing reads the log back: what is printed is all there is of it, so the window keeps
    // only its end and the run's memory does not grow with its length.
    windows.keepWholeText(false);

    // What the dialog does goes out as text lines, with a status line when a person watches
    // a terminal, or as JSON lines; the reasons of failed opens and requests on `err`.
    events::EventFanOut fanOut;
    TextPrinter text(out);
    ReasonPrinter reasons(err);
    std::optional<JsonPrinter> json;
    std::optional<StatusLine> live;
    // --check prints its answer alone, or with --json the product and its firmware.
    std::optional<CheckEvents> checkJson;
    if (options.json) {
        json.emplace(out, options.port);
        if (options.check)
            fanOut.subscribe(checkJson.emplace(*json));
        else
            fanOut.subscribe(*json);
        fanOut.subscribe(reasons);
    } else if (liveStatus && !options.check) {
        fanOut.subscribe(live.emplace(text, err, TerminalColumns()));
    } else {
        if (!options.check) fanOut.subscribe(text);
        fanOut.subscribe(reasons);
    }
    RefusalsToldOnce refusals;
    devices.setFailureListener([&](const platform::DeviceFailure& failure) {
        if (refusals.tell(failure)) fanOut.requestFailed(FailureEvent(failure));
    });

    std::shared_ptr<sim::Product> product;
    if (options.scenario && bus != nullptr) {
        auto started = StartSimulation(options, *bus, windows, err);
        if (!started) {
            devices.setFailureListener(nullptr);
            return kExitBadCommandLine;
        }
        product = *started;
        if (productOut != nullptr) *productOut = product;
    }
    if (product) trace = &product->trace();
    if (trace != nullptr && options.trace && (json || live)) {
        trace->setListener([&](const sim::TraceEntry& entry) {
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

    std::unique_ptr<UpdateDriver> driver;
    std::unique_ptr<CheckDriver> checker;
    if (options.update) {
        driver = std::make_unique<UpdateDriver>(windows, err);
        fanOut.subscribe(*driver);
    } else if (options.check) {
        checker = std::make_unique<CheckDriver>(windows);
        fanOut.subscribe(*checker);
    }
    if (observer != nullptr) fanOut.subscribe(*observer);

    res::EmbeddedResources resources;
    platform::Platform platform{windows, devices, resources};
    CQuillPCISPApp app(platform);
    app.SetEvents(&fanOut);
    app.InitInstance();
    if (recorder != nullptr) recorder->setTickSource({});
    if (live) live->finish();
    out.flush();
    devices.setFailureListener(nullptr);
    if (trace != nullptr && options.trace && (json || live)) trace->setListener(nullptr);

    std::optional<int> status;
    if (driver && driver->outcome()) status = static_cast<int>(*driver->outcome());
    if (checker && checker->outcome()) status = static_cast<int>(*checker->outcome());
    // The simulated product is saved however the run ended; a run that succeeded fails when
    // its product could not be saved.
    if (!SaveSimulation(options, product, err) && status && (*status == 0 || *status == 2))
        status = static_cast<int>(UpdateOutcome::Failed);
    int shown = exitStatus ? exitStatus(status) : status.value_or(0);
    // A run the user's signal cut short says so once, before its outcome.
    if (shown >= kFirstSignalStatus) fanOut.interrupted(shown - kFirstSignalStatus);
    if (json)
        json->outcome(shown, options.check ? CheckOutcomeName(shown)
                                           : OutcomeEventName(shown, options.update));
    if (checker && !json && shown < kFirstSignalStatus) {
        if (checker->outcome() == CheckOutcome::NoProduct)
            err << "quill-pcisp: no usable product within " << CheckDriver::kNoProductTicks
                << " ticks\n";
        else if (checker->outcome())
            out << checker->answerLine() << "\n";
        out.flush();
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
        return options.update || options.check ? static_cast<int>(UpdateOutcome::Failed) : 0;
    };
    return exitStatus(RunDialog(options, windows, devices, bus, out, err, liveStatus, exitStatus));
}

}  // namespace frontend
