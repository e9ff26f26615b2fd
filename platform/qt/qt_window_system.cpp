// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/qt_window_system.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "platform/cdialog.h"
#include "platform/device_system.h"
#include "platform/message.h"
#include "platform/qt/qt_window.h"
#include "res/templates.h"

namespace platform::qt {

// The clock starts here, so nowMs counts milliseconds since this window system was built.
QtWindowSystem::QtWindowSystem(QtWindowOptions options) : options_(options) {
    clock_.start();
}

QtWindowSystem::~QtWindowSystem() {
    // Clears the listener so the device system no longer calls into this object once it is gone.
    if (devices_ != nullptr) devices_->setListener({});
}

void QtWindowSystem::watchDevices(DeviceSystem& devices) {
    devices_ = &devices;
    // Any event other than Arrival is passed on as a removal. The queued invocation delivers it
    // later from the event loop, not from inside the listener call.
    devices.setListener([this](DeviceEvent event) {
        int type = event == DeviceEvent::Arrival ? kDeviceArrival : kDeviceRemoveComplete;
        QMetaObject::invokeMethod(
            this, [this, type] { deliverDeviceChange(type); }, Qt::QueuedConnection);
    });
    // Any earlier notifier is dropped first, so only the descriptor of the latest device system is
    // watched.
    notifier_.reset();
    // A negative descriptor means there is nothing to watch, and no notifier is made.
    if (devices.eventFd() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(devices.eventFd(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this,
                [this] { devices_->processEvents(); });
    }
}

void QtWindowSystem::addContextAction(std::string text, std::function<void()> run) {
    extraActions_.push_back({std::move(text), std::move(run)});
}

void QtWindowSystem::deliverDeviceChange(int eventType) {
    // Device changes are dropped when there is no main window yet or it has already ended.
    if (main_ != nullptr && !main_->ended())
        main_->dialog().Dispatch({MessageKind::DeviceChange, eventType});
}

std::uint64_t QtWindowSystem::nowMs() const {
    return static_cast<std::uint64_t>(clock_.elapsed());
}

void QtWindowSystem::schedule(std::uint64_t delayMs, std::function<void()> work) {
    // Clamps to the largest int because QTimer takes an int; a delay of 2^32 ms becomes 2147483647
    // ms.
    auto ms = static_cast<int>(std::min<std::uint64_t>(delayMs, std::numeric_limits<int>::max()));
    QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(work));
}

int QtWindowSystem::timerPeriod(int requestedMs) const {
    // The tick option, when set, replaces whatever period the dialog asked for.
    return options_.tickPeriodMs.value_or(requestedMs);
}

std::string QtWindowSystem::applicationTitle() const {
    return std::string(res::mainDialog().title);
}

QtWindow& QtWindowSystem::open(CDialog& dialog) {
    const DialogTemplate* tmpl = res::dialogTemplate(dialog.TemplateId());
    // An unknown template id still gets a window, built from this empty template with no controls.
    static const DialogTemplate kEmpty{0, "", 0, 0, "", 0, 0, {}};
    // The main window becomes the parent of every later window; the first window gets a null
    // parent.
    windows_.push_back(std::make_unique<QtWindow>(*this, dialog, tmpl ? *tmpl : kEmpty, main_));
    QtWindow& window = *windows_.back();
    if (main_ == nullptr) main_ = &window;
    // The window is attached before OnInitDialog so the dialog can reach its controls there. If
    // OnInitDialog already ended the dialog, the window is never shown.
    dialog.Attach(&window);
    dialog.OnInitDialog();
    if (!window.ended()) window.show();
    return window;
}

int QtWindowSystem::runModal(CDialog& dialog) {
    QtWindow& window = open(dialog);
    if (!window.ended()) {
        // Only windows other than the main one announce themselves through modalOpened.
        if (&window != main_) aboutToRunModal(window);
        window.exec();
    }
    // The value given to endDialog wins; without one, QDialog's own result is returned.
    int result = window.endResult().value_or(window.result());
    dialog.Attach(nullptr);
    // The main window stays in windows_, so main_ remains valid; any other window is destroyed
    // here.
    if (&window != main_) {
        std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
    }
    return result;
}

}  // namespace platform::qt
