// SPDX-License-Identifier: Apache-2.0
#include "frontend/check_driver.h"

#include <algorithm>

#include "app/quill_pcisp_dlg.h"
#include "frontend/visible_text.h"
#include "platform/headless/headless_window_system.h"

namespace frontend {

namespace {

// As --list and the log name them.
std::string_view LocationName(events::CodeLocation code) {
    // Other breaks out to the fallback after the switch, so any location not named here reads as
    // "not the product".
    switch (code) {
        case events::CodeLocation::MaskCode:
            return "Mask Code";
        case events::CodeLocation::ProtectCode:
            return "Protect_Code";
        case events::CodeLocation::ApplicationCode:
            return "Application Code";
        case events::CodeLocation::OtaCode:
            return "OTA Code";
        case events::CodeLocation::Other:
            break;
    }
    return "not the product";
}

}  // namespace

// Statuses of 128 and above are tested before the switch, so 130 reads as "interrupted". Any other
// number not listed, such as 5, reads as "failed". CannotUpdate shares its number with
// UpdateOutcome::Failed.
std::string_view CheckOutcomeName(int status) {
    if (status >= 128) return "interrupted";
    switch (status) {
        case static_cast<int>(CheckOutcome::UpdateAvailable):
            return "update-available";
        case static_cast<int>(CheckOutcome::CannotUpdate):
            return "cannot-update";
        case static_cast<int>(CheckOutcome::Current):
            return "current";
        case static_cast<int>(CheckOutcome::NoProduct):
            return "no-product";
        case static_cast<int>(CheckOutcome::NotSupported):
            return "not-supported";
        case static_cast<int>(CheckOutcome::NoAccess):
            return "no-access";
        default:
            return "failed";
    }
}

// The NoProduct timeout counts from the tick when the driver was made. The hook captures `this`,
// so the driver must outlive any tick the window system still runs.
CheckDriver::CheckDriver(platform::headless::HeadlessWindowSystem& windows)
    : windows_(windows), startTick_(windows.ticks()) {
    windows_.setTickHook([this] { onTick(); });
}

// Only the latest judgement of each memory is kept. EF64 goes to ef64_, and every other memory
// goes to ef32_.
void CheckDriver::firmwareJudged(const events::FirmwareJudged& firmware) {
    (firmware.memory == events::Memory::EF64 ? ef64_ : ef32_) = firmware;
}

void CheckDriver::assessed(events::Assessment assessment) {
    assessment_ = assessment;
    // A later assessment replaces the earlier one and restarts the hold that onTick waits out.
    assessedTick_ = windows_.ticks();
}

void CheckDriver::requestFailed(const events::RequestFailed& failure) {
    // Other failures do not end the run; it waits for a fresh judgement or the timeout. finish
    // keeps only the first outcome.
    if (failure.kind == platform::FailureKind::Permission) finish(CheckOutcome::NoAccess);
}

void CheckDriver::onTick() {
    // Ticks before the main window exists do nothing, but they still count toward kNoProductTicks,
    // since the timeout is measured from startTick_.
    if (outcome_ || windows_.mainWindow() == nullptr) return;
    // Told during a tick, before the tick is counted: held through the next one.
    if (assessment_ != events::Assessment::None && windows_.ticks() >= assessedTick_ + 2) {
        switch (assessment_) {
            case events::Assessment::None:
                break;
            case events::Assessment::UpdateAvailable:
                return finish(CheckOutcome::UpdateAvailable);
            case events::Assessment::Current:
                return finish(CheckOutcome::Current);
            case events::Assessment::NotSupported:
                return finish(CheckOutcome::NotSupported);
            case events::Assessment::CannotUpdate:
                return finish(CheckOutcome::CannotUpdate);
        }
    }
    // Started at tick 10, the run ends with NoProduct at tick 70 unless a held judgement has ended
    // it first.
    if (windows_.ticks() - startTick_ >= kNoProductTicks) finish(CheckOutcome::NoProduct);
}

void CheckDriver::finish(CheckOutcome outcome) {
    // The first outcome wins, whether it comes from a tick or a permission failure.
    if (outcome_) return;
    outcome_ = outcome;
    // With no main window (possible from requestFailed), the outcome is kept but no dialog is
    // ended.
    if (auto* window = windows_.mainWindow()) window->endDialog(static_cast<int>(outcome));
}

std::string CheckDriver::answerLine() const {
    // The line is empty until an outcome exists. NoProduct gives its bare words with no device
    // details.
    if (!outcome_) return {};
    std::string line;
    switch (*outcome_) {
        case CheckOutcome::UpdateAvailable:
            line = "update available";
            break;
        case CheckOutcome::CannotUpdate:
            line =
                "cannot be updated by this run (an image or the name group it writes is "
                "not known)";
            break;
        case CheckOutcome::Current:
            line = "up to date";
            break;
        case CheckOutcome::NoProduct:
            return "no usable product";
        case CheckOutcome::NoAccess:
            line = "no access";
            break;
        case CheckOutcome::NotSupported:
            line = "not supported";
            break;
    }
    // The shape is "<answer>: <location>, <memory> <version>, the tool's <image version> (<node>,
    // port <port>, SN:<serial>)". The parts in the middle are dropped when their text is empty.
    if (!device_) return line;
    line += ": " + std::string(LocationName(device_->code));
    // The memory the answer is about: EF64 where it was judged, else EF32_0 (OTA Code).
    const auto& judged = ef64_ ? ef64_ : ef32_;
    if (judged && !judged->version.empty()) {
        line += ", " + std::string(events::MemoryName(judged->memory)) + " " + judged->version;
        if (!judged->imageVersion.empty()) line += ", the tool's " + judged->imageVersion;
    }
    line += " (" + VisibleText(device_->node);
    if (!device_->port.empty()) line += ", port " + VisibleText(device_->port);
    line += ", SN:" + VisibleText(device_->serial) + ")";
    return line;
}

int CheckLineStatus(const std::vector<std::optional<int>>& statuses) {
    // An empty optional never equals `wanted`, so ports with no status count for nothing here.
    auto any = [&](int wanted) {
        return std::any_of(statuses.begin(), statuses.end(),
                           [wanted](const std::optional<int>& s) { return s == wanted; });
    };
    // The first status above 128 in order wins outright, before any update is counted.
    for (const auto& s : statuses)
        if (s && *s > 128) return *s;
    if (any(static_cast<int>(CheckOutcome::UpdateAvailable))) return 0;
    // The order gives priority. For example, {2, 4, none} gives 4, {3, 2} gives 2, and an empty
    // list or all-empty statuses give 3.
    for (int status :
         {77, static_cast<int>(CheckOutcome::CannotUpdate),
          static_cast<int>(CheckOutcome::NotSupported), static_cast<int>(CheckOutcome::Current)})
        if (any(status)) return status;
    return static_cast<int>(CheckOutcome::NoProduct);
}

}  // namespace frontend
