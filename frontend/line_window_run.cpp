// SPDX-License-Identifier: Apache-2.0
#include "frontend/line_window_run.h"

#include <QApplication>
#include <algorithm>

#include "platform/qt/display_check.h"
#include "platform/qt/qt_runtime.h"
#include "platform/stop_signals.h"

namespace frontend {

LineWindowRun::LineWindowRun(const Options& options, platform::DeviceSystem& devices,
                             sim::SimulatedDeviceSystem* bus, std::ostream& err)
    : line_(
          options, devices, bus,
          // From the dialogs' threads to the window's; the window outlives the line's threads.
          [window = &window_](const platform::LineRow& row) {
              // The row is captured by value and handed to the window's thread by a queued call,
              // so setRow runs in the event loop, not on a dialog thread.
              QMetaObject::invokeMethod(
                  window, [window, row] { window->setRow(row); }, Qt::QueuedConnection);
          },
          err) {
    QObject::connect(&window_, &platform::qt::LineWindow::updateAllRequested, &window_,
                     [this] { line_.updateAll(); });
    QObject::connect(&window_, &platform::qt::LineWindow::updateRequested, &window_,
                     [this](const QString& port) { line_.update(port.toStdString()); });
    QObject::connect(&poller_, &QTimer::timeout, &window_, [this] { poll(); });
    // The poll interval follows the tick but stays between 10 and 250 ms, so a 1 ms tick polls
    // every 10 ms.
    poller_.start(std::clamp(options.tickMs, 10, 250));
    // Polls once straight away, so the first rows do not wait a whole interval.
    poll();
}

void LineWindowRun::poll() {
    line_.poll();
    // Ctrl+C on the terminal that started the window ends it as it ends the terminal's line.
    if (platform::stopSignalReceived() != 0) window_.close();
    // The summary is set only once, the first time the line reports that it has finished.
    if (!summarised_ && line_.finished()) {
        summarised_ = true;
        window_.setSummary(SummaryLines(line_.summaries()));
    }
}

int LineWindowRun::stop() {
    // The timer stops first; then the line ends its dialogs, and only then is its status read.
    poller_.stop();
    line_.stop();
    return line_.status();
}

int RunLineWindow(int& argc, char** argv, const Options& options, platform::DeviceSystem& devices,
                  sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err) {
    // checkDisplay returns a status only when there is no display, and that status ends the run.
    if (auto status = platform::qt::checkDisplay(false, err)) return *status;
    platform::qt::QtRuntime runtime(argc, argv);
    LineWindowRun run(options, devices, bus, err);
    run.window().show();
    QApplication::exec();
    const int status = run.stop();
    // The summary goes to `out` once the window has closed, whether or not the window got to show
    // it.
    for (const std::string& line : SummaryLines(run.line().summaries())) out << line << "\n";
    out.flush();
    return status;
}

}  // namespace frontend
