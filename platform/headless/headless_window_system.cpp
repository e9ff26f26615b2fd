// SPDX-License-Identifier: Apache-2.0
#include "platform/headless/headless_window_system.h"

#include <algorithm>

#include "platform/cdialog.h"
#include "platform/device_system.h"
#include "res/templates.h"

namespace platform::headless {

// With no waiter given, the system owns a virtual clock and waits on it, so waiter_ is never null
// afterwards.
HeadlessWindowSystem::HeadlessWindowSystem(Waiter* waiter) : waiter_(waiter) {
    if (waiter_ == nullptr) {
        ownClock_ = std::make_unique<VirtualClock>();
        waiter_ = ownClock_.get();
    }
}

// Dialogs end before their window system: a window never touches its dialog once gone.
HeadlessWindowSystem::~HeadlessWindowSystem() = default;

void HeadlessWindowSystem::watchDevices(DeviceSystem& devices) {
    // Each event is queued rather than dispatched at once, so it reaches the main dialog on a
    // later pump; it is dropped if there is no main window or it has ended by then.
    devices.setListener([this](DeviceEvent event) {
        int type = event == DeviceEvent::Arrival ? kDeviceArrival : kDeviceRemoveComplete;
        enqueue([this, type] { dispatchTo(main_, {MessageKind::DeviceChange, type}); });
    });
}

void HeadlessWindowSystem::schedule(std::uint64_t delayMs, std::function<void()> work) {
    // The sequence number breaks ties, so work due at the same time runs in the order it was
    // scheduled.
    scheduled_.push_back({nowMs() + delayMs, seq_++, std::move(work)});
}

HeadlessWindow& HeadlessWindowSystem::open(CDialog& dialog) {
    // An unknown template id falls back to an empty template with no controls, on which every
    // control call does nothing.
    const DialogTemplate* tmpl = res::dialogTemplate(dialog.TemplateId());
    static const DialogTemplate kEmpty{0, "", 0, 0, "", 0, 0, {}};
    windows_.push_back(std::make_unique<HeadlessWindow>(*this, dialog, tmpl ? *tmpl : kEmpty));
    HeadlessWindow& window = *windows_.back();
    // The first window opened becomes the main window; timers, clicks, keys and device events all
    // go to it.
    if (main_ == nullptr) main_ = &window;
    // The dialog is attached before OnInitDialog, so the controls bound in DoDataExchange already
    // find a host.
    dialog.Attach(&window);
    dialog.OnInitDialog();
    return window;
}

int HeadlessWindowSystem::runModal(CDialog& dialog) {
    bool isMain = main_ == nullptr;
    HeadlessWindow& window = open(dialog);
    // The main dialog pumps until it ends. A quit request becomes a Cancel command, and reaching
    // the tick limit ends it with -1.
    if (isMain) {
        std::uint64_t start = ticks_;
        while (!window.ended()) {
            if (waiter_->quitRequested()) {
                dialog.Dispatch({MessageKind::Command, kIdCancel});
                break;
            }
            if (modalTickLimit_ && ticks_ - start >= *modalTickLimit_) {
                window.endDialog(-1);
                break;
            }
            pumpOne(kNever);
        }
    } else {
        // A nested dialog is recorded and closes with OK after its scripted number of main-window
        // ticks. For example, scriptModalDialog(3) pumps three ticks; with no script it gets 0
        // ticks and closes at once, unless it ended earlier.
        modalDialogs_.push_back(dialog.TemplateId());
        int ticks = takeScript(modalScript_);
        std::uint64_t target = ticks_ + static_cast<std::uint64_t>(ticks);
        while (!window.ended() && ticks_ < target && !waiter_->quitRequested()) pumpOne(kNever);
        window.endDialog(kIdOk);
    }
    // Detaching after the run makes the dialog's control handles inert.
    dialog.Attach(nullptr);
    return window.result().value_or(-1);
}

void HeadlessWindowSystem::addTimer(HeadlessWindow& window, int id, int periodMs) {
    // A timer with the same window and id is replaced rather than doubled.
    std::erase_if(timers_, [&](const Timer& t) { return t.window == &window && t.id == id; });
    // A set override replaces every requested period; the first tick is due one period from now.
    int period = timerPeriodOverride_.value_or(periodMs);
    timers_.push_back({&window, id, period, nowMs() + static_cast<std::uint64_t>(period)});
}

void HeadlessWindowSystem::enqueue(std::function<void()> message) {
    queue_.push_back(std::move(message));
}

void HeadlessWindowSystem::windowEnded(HeadlessWindow& window) {
    // Once a window ends, its timers stop; queued messages for it are dropped by dispatchTo.
    std::erase_if(timers_, [&](const Timer& t) { return t.window == &window; });
}

void HeadlessWindowSystem::dispatchTo(HeadlessWindow* window, const Message& message) {
    // A null or ended window receives nothing.
    if (window != nullptr && !window->ended()) window->dialog().Dispatch(message);
}

// Queued messages run first. Otherwise the earliest scheduled work or timer runs, with work
// winning a tie. Returns false when nothing is due by the deadline.
bool HeadlessWindowSystem::pumpOne(std::uint64_t deadline) {
    if (!queue_.empty()) {
        auto message = std::move(queue_.front());
        queue_.pop_front();
        message();
        return true;
    }
    auto work = std::min_element(scheduled_.begin(), scheduled_.end(), [](auto& a, auto& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    auto timer = std::min_element(timers_.begin(), timers_.end(),
                                  [](auto& a, auto& b) { return a.due < b.due; });
    std::uint64_t workDue = work == scheduled_.end() ? kNever : work->due;
    std::uint64_t timerDue = timer == timers_.end() ? kNever : timer->due;
    std::uint64_t next = std::min(workDue, timerDue);
    // The check against kNever matters when the deadline itself is kNever, so that an empty system
    // stops pumping.
    if (next > deadline || next == kNever) return false;
    if (next > nowMs()) {
        waiter_->waitUntil(next);
        // A real-time waiter returns early when events arrive: look at the queue again.
        if (nowMs() < next || !queue_.empty()) return true;
    }
    if (workDue <= timerDue) {
        auto run = std::move(work->work);
        scheduled_.erase(work);
        run();
        return true;
    }
    // As with a window system's timer, at most one tick is pending: after a stall the missed
    // ticks are dropped and the next one comes a full period after this one.
    timer->due += static_cast<std::uint64_t>(timer->periodMs);
    // For example, with a period of 100, a timer due at 1000 and a current time of 1350: 1100 is
    // already past, so the next tick is due at 1450.
    if (timer->due <= nowMs()) timer->due = nowMs() + static_cast<std::uint64_t>(timer->periodMs);
    HeadlessWindow* window = timer->window;
    int id = timer->id;
    dispatchTo(window, {MessageKind::Timer, id});
    // Only the main window's timer counts as a tick, which is the unit of every script and tick
    // limit.
    if (window == main_) {
        ++ticks_;
        if (tickHook_) tickHook_();
    }
    return true;
}

void HeadlessWindowSystem::pumpTicks(std::uint64_t n) {
    // Counts n main-window ticks; it stops early when nothing is left to pump or a quit is
    // requested.
    std::uint64_t target = ticks_ + n;
    while (ticks_ < target && !waiter_->quitRequested())
        if (!pumpOne(kNever)) break;
}

void HeadlessWindowSystem::tick(int n) {
    // A negative count pumps no ticks but still runs what is due now.
    pumpTicks(static_cast<std::uint64_t>(std::max(0, n)));
    processPending();
}

void HeadlessWindowSystem::processPending() {
    // The deadline is the current time, so this runs all that is due without waiting on the clock.
    while (pumpOne(nowMs())) {
    }
}

void HeadlessWindowSystem::click(int controlId) {
    if (main_ == nullptr || !main_->hasControl(controlId)) return;
    const ControlState& c = main_->control(controlId);
    // Unknown, disabled or hidden controls ignore the click, as they would a user's.
    if (!c.enabled || !c.visible) return;
    dispatchTo(main_, {MessageKind::Command, controlId});
    processPending();
}

void HeadlessWindowSystem::enqueueClick(int controlId, std::function<void()> delivered) {
    // The checks run when the click is delivered, not when it is queued, and `delivered` runs just
    // before the command.
    enqueue([this, controlId, delivered = std::move(delivered)] {
        if (main_ == nullptr || main_->ended() || !main_->hasControl(controlId)) return;
        const ControlState& c = main_->control(controlId);
        if (!c.enabled || !c.visible) return;
        if (delivered) delivered();
        dispatchTo(main_, {MessageKind::Command, controlId});
    });
}

void HeadlessWindowSystem::post(int controlId) {
    if (main_ == nullptr) return;
    // Goes through the window's own queue, and processPending then delivers it.
    main_->postCommand(controlId);
    processPending();
}

void HeadlessWindowSystem::key(int virtualKey) {
    // Passes through CDialog's key handling, where Enter and Escape become OK and Cancel.
    dispatchTo(main_, {MessageKind::KeyDown, virtualKey});
    processPending();
}

void HeadlessWindowSystem::sysCommand(int id) {
    dispatchTo(main_, {MessageKind::SysCommand, id});
    processPending();
}

void HeadlessWindowSystem::paint() {
    dispatchTo(main_, {MessageKind::Paint, 0});
    processPending();
}

void HeadlessWindowSystem::deviceChange(int eventType) {
    enqueue([this, eventType] { dispatchTo(main_, {MessageKind::DeviceChange, eventType}); });
    processPending();
}

void HeadlessWindowSystem::scriptMessageBox(int ticksBeforeOk) {
    messageBoxScript_.push_back(ticksBeforeOk);
}

void HeadlessWindowSystem::scriptFileDialog(std::optional<std::string> path,
                                            int ticksBeforeAnswer) {
    fileDialogScript_.emplace_back(std::move(path), ticksBeforeAnswer);
}

void HeadlessWindowSystem::scriptModalDialog(int ticksBeforeClose) {
    modalScript_.push_back(ticksBeforeClose);
}

int HeadlessWindowSystem::takeScript(std::deque<int>& script) {
    // An empty script means 0 ticks.
    if (script.empty()) return 0;
    int ticks = script.front();
    script.pop_front();
    return ticks;
}

void HeadlessWindowSystem::showMessageBox(const std::string& text) {
    messageBoxes_.push_back(text);
    notify([&](Observer& o) { o.messageBox(text); });
    // The box is recorded and observers are told, then main-window ticks are pumped while the box
    // is open, as many as scripted (0 when unscripted).
    pumpTicks(static_cast<std::uint64_t>(takeScript(messageBoxScript_)));
}

std::optional<std::string> HeadlessWindowSystem::showFileDialog(const FileDialogSpec& spec) {
    fileDialogs_.push_back(spec);
    // With no script, the dialog answers as if cancelled, without pumping.
    if (fileDialogScript_.empty()) return std::nullopt;
    auto [path, ticks] = std::move(fileDialogScript_.front());
    fileDialogScript_.pop_front();
    // Pumps the scripted ticks before answering with the scripted path.
    pumpTicks(static_cast<std::uint64_t>(ticks));
    return path;
}

}  // namespace platform::headless
