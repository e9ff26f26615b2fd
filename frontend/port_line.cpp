// SPDX-License-Identifier: Apache-2.0
#include "frontend/port_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "firmware/fw_identity.h"
#include "frontend/headless_run.h"
#include "frontend/open_watch.h"
#include "frontend/simulation.h"
#include "frontend/update_driver.h"
#include "platform/headless/headless_window_system.h"
#include "platform/terminal/line_sink.h"
#include "platform/terminal/port_view.h"
#include "platform/terminal/terminal_waiter.h"
#include "sim/product.h"

namespace frontend {

namespace {

using Clock = std::chrono::steady_clock;

// How long a dialog's host sleeps at most before it looks whether the line is stopping.
constexpr std::uint64_t kStopCheckMs = 50;

// Empty for an EF64 that holds no valid firmware.
std::string EF64Version(const sim::Product& product) {
    if (!product.ef64().valid()) return {};
    auto record = product.ef64().record();
    FwIdentity identity = FwIdentity::FromBytes(record.data());
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", identity.Version(0), identity.Version(1),
                  identity.Version(2), identity.Version(3));
    return text;
}

// Real time as on the terminal, ending the dialog when the line stops.
class LineWaiter final : public platform::headless::Waiter {
  public:
    LineWaiter(platform::DeviceSystem& devices, const std::atomic<bool>& stop)
        : inner_(devices), stop_(stop) {}

    std::uint64_t nowMs() const override { return inner_.nowMs(); }
    void waitUntil(std::uint64_t deadlineMs) override {
        inner_.waitUntil(std::min(deadlineMs, inner_.nowMs() + kStopCheckMs));
    }
    bool quitRequested() const override { return stop_.load() || inner_.quitRequested(); }
    int quitSignal() const { return inner_.quitSignal(); }

  private:
    platform::terminal::TerminalWaiter inner_;
    const std::atomic<bool>& stop_;
};

}  // namespace

// One port's dialog and its row. The row and the summary are the dialog thread's, under the
// mutex; the poller only marks the row present or not.
struct PortLine::Port final : events::UpdateEvents {
    Port(std::string name, const RowChanged& changed) : summary(name), changed(changed) {
        row.port = std::move(name);
    }

    void publish() {
        platform::LineRow copy;
        {
            std::lock_guard lock(mutex);
            copy = row;
        }
        changed(copy);
    }
    template <typename Change>
    void edit(Change change) {
        bool differs;
        {
            std::lock_guard lock(mutex);
            const platform::LineRow before = row;
            change(row);
            differs = before.banner != row.banner || before.position != row.position ||
                      before.maximum != row.maximum || before.canUpdate != row.canUpdate ||
                      before.serial != row.serial || before.before != row.before ||
                      before.present != row.present || before.updating != row.updating ||
                      before.finished != row.finished;
        }
        if (differs) publish();
    }

    // events::UpdateEvents, on the dialog's thread; the summary and, once an update was asked
    // for, the driver that presses and ends it hear them too.
    void deviceSeen(const events::DeviceSeen& device) override {
        edit([&](platform::LineRow& r) {
            summary.deviceSeen(device);
            r.serial = summary.serial().value_or("");
        });
    }
    void firmwareJudged(const events::FirmwareJudged& firmware) override {
        edit([&](platform::LineRow& r) {
            summary.firmwareJudged(firmware);
            r.before = summary.before().value_or("");
        });
    }
    void banner(events::Banner banner) override {
        edit([&](platform::LineRow& r) { r.banner = banner; });
    }
    void progress(int position, int maximum) override {
        edit([&](platform::LineRow& r) {
            r.position = position;
            r.maximum = maximum;
        });
    }
    void updateButton(bool enabled) override {
        if (driver) driver->updateButton(enabled);
        edit([&](platform::LineRow& r) { r.canUpdate = enabled; });
    }
    void stageEnded(events::StageEnd end) override {
        if (driver) driver->stageEnded(end);
    }

    std::mutex mutex;
    platform::LineRow row;
    PortSummary summary;
    const RowChanged& changed;
    std::unique_ptr<UpdateDriver> driver;  // the dialog thread's
    std::atomic<bool> updateAsked{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

PortLine::PortLine(const Options& options, platform::DeviceSystem& devices,
                   sim::SimulatedDeviceSystem* bus, RowChanged changed, std::ostream& err)
    : options_(options),
      bus_(bus),
      hub_(devices),
      changed_(std::move(changed)),
      err_(std::make_unique<platform::terminal::LineSink>(err)) {
    if (options_.scenario) {
        auto scenarios = SplitScenarios(*options_.scenario);
        for (std::size_t i = 0; i < scenarios.size(); ++i)
            start("1-" + std::to_string(i + 1), scenarios[i], i);
    }
}

PortLine::~PortLine() {
    stop();
}

void PortLine::start(const std::string& name, std::optional<std::string> scenario,
                     std::size_t index) {
    seen_.insert(name);
    Options options = options_;
    options.scenario = std::move(scenario);
    options.port = name;
    options.portIndex = index;
    options.update = false;
    ports_.push_back(std::make_unique<Port>(name, changed_));
    Port& port = *ports_.back();
    port.publish();
    port.thread = std::thread([this, &port, options] { runDialog(port, options); });
}

void PortLine::runDialog(Port& port, Options options) {
    const std::string name = port.row.port;
    std::optional<int> status;
    {
        // What the dialog prints goes nowhere: the row shows it. Its errors go to `err`.
        std::ostream discard(nullptr);
        platform::terminal::PrefixedStream err(*err_, "[" + name + "] ");
        platform::terminal::PortView view(hub_, name);
        LineWaiter waiter(view, stop_);
        platform::headless::HeadlessWindowSystem windows(&waiter);

        // "Update F/W" is pressed as --update presses it, from the first tick after it was
        // asked for; the driver then ends the dialog with the outcome.
        windows.setTickHook([&] {
            if (port.driver || !port.updateAsked.load()) return;
            windows.enqueue([&] {
                if (port.driver) return;
                bool enabled;
                {
                    std::lock_guard lock(port.mutex);
                    enabled = port.row.canUpdate;
                }
                port.driver = std::make_unique<UpdateDriver>(windows, err);
                port.driver->updateButton(enabled);
                port.edit([](platform::LineRow& r) { r.updating = true; });
            });
        });

        std::shared_ptr<sim::Product> product;
        // A simulated product that came to this port from another one becomes this dialog's
        // once the dialog has opened it, before it sends it anything.
        OpenWatch devices(view, [&](const std::string& path) {
            TakeOverOpenedProduct(options, bus_, path, product, windows, err);
        });
        status = RunDialog(options, windows, devices, options.scenario ? bus_ : nullptr, discard,
                           err, false, {}, &product, &port);
        if (port.driver && port.driver->outcome())
            status = static_cast<int>(*port.driver->outcome());
        if (!status && waiter.quitSignal() != 0) status = 128 + waiter.quitSignal();
        if (!status && port.driver) status = static_cast<int>(UpdateOutcome::Failed);
        // The driver hears the dialog's events on this thread only, and goes with its host.
        port.driver.reset();
        if (product && product->port() == name)
            port.summary.setFirmwareAfter(EF64Version(*product));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    port.edit([&](platform::LineRow& r) {
        port.summary.finish(status, seconds);
        r.after = port.summary.after().value_or("");
        r.outcome = OutcomeName(port.summary.status());
        r.seconds = seconds;
        r.updating = false;
        r.finished = true;
    });
    port.done.store(true);
}

void PortLine::poll() {
    hub_.processEvents();
    const std::vector<std::string> present = hub_.ports();
    for (const std::string& name : present)
        if (seen_.count(name) == 0) start(name, std::nullopt, ports_.size());
    for (auto& port : ports_) {
        const bool here =
            std::find(present.begin(), present.end(), port->row.port) != present.end();
        port->edit([&](platform::LineRow& r) { r.present = here; });
    }
}

void PortLine::update(const std::string& name) {
    for (auto& port : ports_)
        if (port->row.port == name) port->updateAsked.store(true);
}

void PortLine::updateAll() {
    for (auto& port : ports_) port->updateAsked.store(true);
}

bool PortLine::finished() const {
    if (ports_.empty()) return false;
    return std::all_of(ports_.begin(), ports_.end(),
                       [](const auto& port) { return port->done.load(); });
}

void PortLine::stop() {
    stop_.store(true);
    for (auto& port : ports_)
        if (port->thread.joinable()) port->thread.join();
}

std::vector<PortSummary> PortLine::summaries() const {
    std::vector<PortSummary> summaries;
    for (const auto& port : ports_) {
        std::lock_guard lock(port->mutex);
        summaries.push_back(port->summary);
    }
    return summaries;
}

int PortLine::status() const {
    std::vector<std::optional<int>> statuses;
    for (const auto& port : ports_) {
        std::lock_guard lock(port->mutex);
        statuses.push_back(port->summary.status());
    }
    return LineStatus(statuses);
}

}  // namespace frontend
