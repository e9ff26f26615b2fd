// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QMetaObject>
#include <memory>

#include "platform/stop_signals.h"

class QSocketNotifier;

namespace platform::qt {
class QtWindowSystem;
}

namespace frontend {

// SIGINT and SIGTERM end the window as they end a terminal run: from the first one on, no
// request is sent to a device (the device system refuses them), every box open on the window
// and every one opened later is closed at once, and the main window gets its close box's
// Cancel, so the dialog ends and the run goes on to save what it has to save.
class WindowStop {
  public:
    explicit WindowStop(platform::qt::QtWindowSystem& windows);
    ~WindowStop();
    WindowStop(const WindowStop&) = delete;
    WindowStop& operator=(const WindowStop&) = delete;

    // The signal that stopped the window, or 0.
    int signal() const { return platform::stopSignalReceived(); }

  private:
    void stop();

    platform::StopSignalHandlers handlers_;
    platform::qt::QtWindowSystem& windows_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QMetaObject::Connection boxes_;
};

}  // namespace frontend
