// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/update_events.h"
#include "frontend/options.h"
#include "frontend/port_summary.h"
#include "platform/device_system.h"
#include "platform/line_row.h"
#include "platform/terminal/port_hub.h"

namespace sim {
class SimulatedDeviceSystem;
}

namespace platform::terminal {
class LineSink;
}

namespace frontend {

// The line of the line window: one dialog per USB port that holds a product, each on its own
// thread with its own host loop in real time, as --headless --all runs them, all sharing
// `devices` through one port hub. Nothing is pressed until asked: update() and updateAll() set
// a port's "Update F/W" going as --update does, and that port's dialog ends with its outcome.
// Each change of a port's row is handed to `changed`, on the thread that made it.
class PortLine {
  public:
    using RowChanged = std::function<void(const platform::LineRow&)>;

    PortLine(const Options& options, platform::DeviceSystem& devices,
             sim::SimulatedDeviceSystem* bus, RowChanged changed, std::ostream& err);
    ~PortLine();
    PortLine(const PortLine&) = delete;
    PortLine& operator=(const PortLine&) = delete;

    // On the owner's thread, once a tick: hands on device changes, gives a port that holds a
    // product for the first time its dialog, and tells which ports hold one.
    void poll();
    void update(const std::string& port);
    void updateAll();
    // Every port has its dialog ended (there is at least one).
    bool finished() const;
    // Ends every dialog and waits for them.
    void stop();

    // After stop(), or once finished(): the summary and the status of the whole line.
    std::vector<PortSummary> summaries() const;
    int status() const;

  private:
    struct Port;

    void start(const std::string& port, std::optional<std::string> scenario, std::size_t index);
    void runDialog(Port& port, Options options);

    const Options& options_;
    sim::SimulatedDeviceSystem* bus_;
    platform::terminal::PortHub hub_;
    RowChanged changed_;
    std::unique_ptr<platform::terminal::LineSink> err_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<Port>> ports_;
    std::set<std::string> seen_;
};

}  // namespace frontend
