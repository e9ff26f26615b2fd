// SPDX-License-Identifier: Apache-2.0
#include "frontend/line_run.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "firmware/fw_identity.h"
#include "frontend/check_driver.h"
#include "frontend/headless_run.h"
#include "frontend/open_watch.h"
#include "frontend/port_summary.h"
#include "frontend/simulation.h"
#include "frontend/update_driver.h"
#include "platform/headless/headless_window_system.h"
#include "platform/terminal/line_sink.h"
#include "platform/terminal/port_hub.h"
#include "platform/terminal/port_view.h"
#include "platform/terminal/terminal_waiter.h"
#include "sim/product.h"

namespace frontend {

namespace {

using Clock = std::chrono::steady_clock;

// Empty for an EF64 that holds no valid firmware.
std::string EF64Version(const sim::Product& product) {
    // An invalid EF64 gives an empty version, so the summary shows none after the run.
    if (!product.ef64().valid()) return {};
    auto record = product.ef64().record();
    // The four version parts come from the identity held in the EF64 record and print dotted, e.g.
    // 1.2.0.15.
    FwIdentity identity = FwIdentity::FromBytes(record.data());
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", identity.Version(0), identity.Version(1),
                  identity.Version(2), identity.Version(3));
    return text;
}

// The dialog of one port and its thread. Only the thread touches the summary until `done`.
struct PortDialog {
    explicit PortDialog(std::string port) : summary(std::move(port)) {}

    PortSummary summary;
    std::thread thread;
    // Set by the dialog's thread as its last step; run() polls it to end an --update or --check
    // line once every dialog has set it.
    std::atomic<bool> done{false};
};

class Line {
  public:
    Line(const Options& options, platform::DeviceSystem& devices, sim::SimulatedDeviceSystem* bus,
         std::ostream& out, std::ostream& err)
        : options_(options), bus_(bus), hub_(devices), out_(out), err_(err) {}

    int run();

  private:
    void start(const std::string& port, std::optional<std::string> scenario, std::size_t index);
    void runDialog(PortDialog& dialog, Options options);
    bool allDone() const;

    // Each dialog gets its own copy of these, with its port, index and scenario replaced.
    const Options& options_;
    // Null unless the line runs on --simulate.
    sim::SimulatedDeviceSystem* bus_;
    // Shared by all dialogs, each viewing its own port through it; run() also reads from it the
    // ports that hold a product.
    platform::terminal::PortHub hub_;
    platform::terminal::LineSink out_;
    platform::terminal::LineSink err_;
    Clock::time_point start_ = Clock::now();
    std::vector<std::unique_ptr<PortDialog>> dialogs_;
    // Every port that has had a dialog, so a port gets one dialog for the whole run.
    std::set<std::string> seen_;
};

void Line::start(const std::string& port, std::optional<std::string> scenario, std::size_t index) {
    seen_.insert(port);
    Options options = options_;
    options.scenario = std::move(scenario);
    options.port = port;
    options.portIndex = index;
    // Each dialog lives behind a unique_ptr, so the reference its thread holds stays valid while
    // the vector grows.
    dialogs_.push_back(std::make_unique<PortDialog>(port));
    PortDialog& dialog = *dialogs_.back();
    dialog.summary.setCheck(options_.check);
    // The options are captured by value, so each thread owns its copy, and the thread starts at
    // once.
    dialog.thread = std::thread([this, &dialog, options] { runDialog(dialog, options); });
}

void Line::runDialog(PortDialog& dialog, Options options) {
    const std::string prefix = "[" + dialog.summary.port() + "] ";
    std::optional<int> status;
    {
        // JSON lines carry their port in a field of their own.
        platform::terminal::PrefixedStream out(out_, options.json ? "" : prefix);
        platform::terminal::PrefixedStream err(err_, prefix);
        // The view first: the product announces itself to it.
        platform::terminal::PortView view(hub_, dialog.summary.port());
        platform::terminal::TerminalWaiter waiter(view);
        platform::headless::HeadlessWindowSystem windows(&waiter);
        std::shared_ptr<sim::Product> product;
        // A simulated product that came to this port from another one becomes this dialog's
        // once the dialog has opened it, before it sends it anything: its restarts then run
        // on this dialog's host.
        OpenWatch devices(view, [&](const std::string& path) {
            TakeOverOpenedProduct(options, bus_, path, product, windows, err);
        });
        // Only a dialog started from the --simulate list gets the simulated bus. A port found
        // later by run() has no scenario and gets null.
        status = RunDialog(options, windows, devices, options.scenario ? bus_ : nullptr, out, err,
                           false, {}, &product, &dialog.summary);
        // A dialog left without a status by a quit signal ends with 128 plus the signal, e.g.
        // SIGINT (2) gives 130.
        if (!status && waiter.quitSignal() != 0) status = 128 + waiter.quitSignal();
        // An --update or --check dialog that ends with no status counts as failed.
        if (!status && (options.update || options.check))
            status = static_cast<int>(UpdateOutcome::Failed);
        // A product that left for another port is that port's to tell.
        if (product && product->port() == dialog.summary.port())
            dialog.summary.setFirmwareAfter(EF64Version(*product));
    }
    // Time is counted from the Line's construction, so a port found late shows the line's elapsed
    // time, not its own.
    double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    dialog.summary.finish(status, seconds);
    // Stored only after finish, so once run() sees done, the summary holds its final values.
    dialog.done.store(true);
}

bool Line::allDone() const {
    // With no dialogs this returns true, which is why run() checks for an empty list first.
    for (const auto& dialog : dialogs_)
        if (!dialog->done.load()) return false;
    return true;
}

int Line::run() {
    platform::terminal::TerminalWaiter waiter(hub_);
    if (options_.scenario) {
        auto scenarios = SplitScenarios(*options_.scenario);
        // Simulated products start first on ports 1-1, 1-2, ..., and are marked seen, so the loop
        // below does not start them again.
        for (std::size_t i = 0; i < scenarios.size(); ++i)
            start("1-" + std::to_string(i + 1), scenarios[i], i);
    }
    std::uint64_t ticks = 0;
    // --update and --check end once every port has its outcome.
    const bool ends = options_.update || options_.check;
    while (!waiter.quitRequested()) {
        // A port that holds a product for the first time gets its dialog.
        for (const std::string& port : hub_.ports())
            if (seen_.count(port) == 0) start(port, std::nullopt, dialogs_.size());
        if (ends && !dialogs_.empty() && allDone()) break;
        // With no dialog at all, an ending line waits kNoProductTicks ticks and then gives up.
        if (ends && dialogs_.empty() && ticks >= UpdateDriver::kNoProductTicks) break;
        // Each tick waits tickMs from now.
        waiter.waitUntil(waiter.nowMs() + static_cast<std::uint64_t>(options_.tickMs));
        ++ticks;
    }
    // Every thread is joined before any summary is read.
    for (auto& dialog : dialogs_) dialog->thread.join();

    std::vector<PortSummary> summaries;
    std::vector<std::optional<int>> statuses;
    for (const auto& dialog : dialogs_) {
        summaries.push_back(dialog->summary);
        statuses.push_back(dialog->summary.status());
    }
    // A quit signal adds its own 128-plus-signal status to those the line's status is made from.
    if (waiter.quitSignal() != 0) statuses.push_back(128 + waiter.quitSignal());
    if (dialogs_.empty() && ends) {
        err_.writeLine("quill-pcisp: no product on any port within " +
                       std::to_string(UpdateDriver::kNoProductTicks) + " ticks");
        statuses.push_back(static_cast<int>(UpdateOutcome::NoProduct));
    }
    // --check combines the statuses by its own rule; other runs use LineStatus.
    int status = options_.check ? CheckLineStatus(statuses) : LineStatus(statuses);
    auto summary = options_.json
                       ? SummaryJsonLines(summaries, status, options_.update, options_.check)
                       : SummaryLines(summaries);
    for (const std::string& line : summary) out_.writeLine(line);
    return status;
}

}  // namespace

int RunLine(const Options& options, platform::DeviceSystem& devices,
            sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err) {
    Line line(options, devices, bus, out, err);
    return line.run();
}

}  // namespace frontend
