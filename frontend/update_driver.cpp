// SPDX-License-Identifier: Apache-2.0
#include "frontend/update_driver.h"

#include "platform/headless/headless_window_system.h"
#include "res/resource.h"

namespace frontend {

namespace {

// The message boxes that end an update, as the dialog shows them.
constexpr std::string_view kReconnectMessage =
    "Please disconnect and reconnect the device to your PC, \r\ntry the update again.";
constexpr std::string_view kAlreadyUpdatedMessage = "Your device is already updated.";
constexpr std::string_view kNotSupportedMessage =
    "Your device's current firmware is not supported to update. \r\nPlease return the product to "
    "manufacturer.";

}  // namespace

UpdateDriver::UpdateDriver(platform::headless::HeadlessWindowSystem& windows, std::ostream& err)
    : windows_(windows), err_(err) {
    windows_.setTickHook([this] { onTick(); });
}

void UpdateDriver::onTick() {
    auto* window = windows_.mainWindow();
    if (window == nullptr || outcome_) return;
    if (windows_.ticks() >= kRunLimitTicks) {
        err_ << "quill-pcisp: the update has no outcome after " << kRunLimitTicks
             << " ticks; giving up\n"
             << std::flush;
        finish(UpdateOutcome::Failed);
        return;
    }
    if (pressed_) return;
    if (window->isEnabled(IDC_UPDATE_FW)) {
        windows_.enqueueClick(IDC_UPDATE_FW, [this] { pressed_ = true; });
    } else if (windows_.ticks() >= kNoProductTicks) {
        finish(UpdateOutcome::NoProduct);
    }
}

void UpdateDriver::bitmapChanged(int id, int bitmapId) {
    if (id == IDC_BANNER && pressed_ && bitmapId == IDB_UPDATE_COMPLETE)
        finish(UpdateOutcome::Complete);
}

void UpdateDriver::messageBox(const std::string& text) {
    if (!pressed_) return;
    if (text == kReconnectMessage)
        finish(UpdateOutcome::Failed);
    else if (text == kAlreadyUpdatedMessage)
        finish(UpdateOutcome::AlreadyUpdated);
    else if (text == kNotSupportedMessage)
        finish(UpdateOutcome::NotSupported);
}

void UpdateDriver::finish(UpdateOutcome outcome) {
    if (outcome_) return;
    outcome_ = outcome;
    // The handler finishes what it is doing; the modal loop then ends.
    if (auto* window = windows_.mainWindow()) window->endDialog(static_cast<int>(outcome));
}

std::string_view OutcomeEventName(int status, bool update) {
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
    }
    return "failed";
}

}  // namespace frontend
