// SPDX-License-Identifier: Apache-2.0
#include "frontend/window_stop.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/qt/qt_window.h"
#include "platform/qt/qt_window_system.h"

namespace frontend {

WindowStop::WindowStop(platform::qt::QtWindowSystem& windows) : windows_(windows) {
    if (int fd = platform::StopSignalHandlers::wakeFd(); fd >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            platform::StopSignalHandlers::drainWake();
            if (signal() != 0) stop();
        });
    }
    // A box the dialog opens after the stop (the failure's message) would wait for a person.
    boxes_ = QObject::connect(
        &windows_, &platform::qt::QtWindowSystem::modalOpened, [this](QDialog* box) {
            if (signal() == 0) return;
            QTimer::singleShot(0, box, [box] { box->done(QDialog::Rejected); });
        });
}

WindowStop::~WindowStop() {
    QObject::disconnect(boxes_);
}

void WindowStop::stop() {
    platform::qt::QtWindow* main = windows_.mainWindow();
    // The boxes on top first, innermost first: each one's loop ends as it closes.
    for (int guard = 0; guard < 16; ++guard) {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr || box == main) break;
        box->done(QDialog::Rejected);
    }
    if (main != nullptr) main->reject();
}

}  // namespace frontend
