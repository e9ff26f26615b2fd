// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QTimer>
#include <ostream>

#include "frontend/options.h"
#include "frontend/port_line.h"
#include "platform/device_system.h"
#include "platform/qt/line_window.h"

namespace sim {
class SimulatedDeviceSystem;
}

namespace frontend {

// --all in a window: the line window over the line's dialogs. The window shows each port's
// row as its dialog changes it, presses Update as asked, and shows the summary once every
// port is done. Needs a QApplication.
class LineWindowRun {
  public:
    LineWindowRun(const Options& options, platform::DeviceSystem& devices,
                  sim::SimulatedDeviceSystem* bus, std::ostream& err);

    platform::qt::LineWindow& window() { return window_; }
    PortLine& line() { return line_; }
    // Ends every dialog, and returns the status of the whole line.
    int stop();

  private:
    void poll();

    platform::qt::LineWindow window_;  // before the line: it outlives the line's threads
    PortLine line_;
    QTimer poller_;
    bool summarised_ = false;
};

// Runs the line window until it is closed; prints the line's summary on `out` and returns its
// status. Refuses with 64 when there is no display.
int RunLineWindow(int& argc, char** argv, const Options& options, platform::DeviceSystem& devices,
                  sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err);

}  // namespace frontend
