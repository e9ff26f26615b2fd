// SPDX-License-Identifier: Apache-2.0
#include "frontend/update_driver.h"

#include "app/quill_pcisp_dlg.h"
#include "platform/headless/headless_window_system.h"

namespace frontend {

// Ticks are measured from this count onward. The hook captures `this`, so each tick of `windows`
// calls `onTick`.
UpdateDriver::UpdateDriver(platform::headless::HeadlessWindowSystem& windows, std::ostream& err)
    : windows_(windows), err_(err), startTick_(windows.ticks()) {
    windows_.setTickHook([this] { onTick(); });
}

void UpdateDriver::onTick() {
    auto* window = windows_.mainWindow();
    if (window == nullptr || outcome_) return;
    const std::uint64_t ticks = windows_.ticks() - startTick_;
    // The limit is checked before `pressed_`, so it also ends a run that pressed and then never
    // saw a stage end; at tick 300 the run fails.
    if (ticks >= kRunLimitTicks) {
        err_ << "quill-pcisp: the update has no outcome after " << kRunLimitTicks
             << " ticks; giving up\n"
             << std::flush;
        finish(UpdateOutcome::Failed);
        return;
    }
    if (pressed_) return;
    if (enabled_) {
        // `pressed_` is set only by the click's callback. So while the button stays enabled, each
        // tick asks for the click again until one reaches the dialog.
        windows_.enqueueClick(CQuillPCISPDlg::kUpdateFirmwareCommand, [this] { pressed_ = true; });
    } else if (ticks >= kNoProductTicks) {
        finish(UpdateOutcome::NoProduct);
    }
}

void UpdateDriver::stageEnded(events::StageEnd end) {
    // Stage ends seen before the press belong to nothing this driver did.
    if (!pressed_) return;
    switch (end) {
        case events::StageEnd::Complete:
            return finish(UpdateOutcome::Complete);
        case events::StageEnd::Failed:
        case events::StageEnd::TimedOut:
            return finish(UpdateOutcome::Failed);
        case events::StageEnd::AlreadyUpdated:
            return finish(UpdateOutcome::AlreadyUpdated);
        case events::StageEnd::Refused:
            return finish(UpdateOutcome::NotSupported);
        case events::StageEnd::Restarting:
            // A restart is not an outcome; the run waits for the next stage's end.
            return;
    }
}

void UpdateDriver::requestFailed(const events::RequestFailed& failure) {
    // After the press the update's own ending says what became of it.
    if (pressed_ || failure.kind != platform::FailureKind::Permission) return;
    finish(UpdateOutcome::NoAccess);
}

void UpdateDriver::finish(UpdateOutcome outcome) {
    // The first outcome wins; later calls change nothing.
    if (outcome_) return;
    outcome_ = outcome;
    // The handler finishes what it is doing; the modal loop then ends.
    if (auto* window = windows_.mainWindow()) window->endDialog(static_cast<int>(outcome));
}

std::string_view OutcomeEventName(int status, bool update) {
    // This is checked before `update`, so, for example, 130 names "interrupted" with or without
    // --update.
    if (status >= 128) return "interrupted";
    if (!update) return "closed";
    switch (static_cast<UpdateOutcome>(status)) {
        case UpdateOutcome::Complete:
            return "complete";
        case UpdateOutcome::Failed:
            return "failed";
        case UpdateOutcome::AlreadyUpdated:
            return "already-updated";
        case UpdateOutcome::NoProduct:
            return "no-product";
        case UpdateOutcome::NotSupported:
            return "not-supported";
        case UpdateOutcome::NoAccess:
            return "no-access";
    }
    // Any other status below 128, for example 5, is named "failed".
    return "failed";
}

}  // namespace frontend
