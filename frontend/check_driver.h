// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/update_events.h"
#include "frontend/update_driver.h"

namespace platform::headless {
class HeadlessWindowSystem;
}

namespace frontend {

// Exit statuses of --check. They share their numbers with --update's: 0 is what --update
// would write, 2 what it would find already updated, 4 what it would refuse, 1 a product it
// would fail on before sending anything, 3 no usable product, 77 a product this user may not
// open.
enum class CheckOutcome : int {
    UpdateAvailable = 0,
    CannotUpdate = static_cast<int>(UpdateOutcome::Failed),
    Current = static_cast<int>(UpdateOutcome::AlreadyUpdated),
    NoProduct = static_cast<int>(UpdateOutcome::NoProduct),
    NotSupported = static_cast<int>(UpdateOutcome::NotSupported),
    NoAccess = static_cast<int>(UpdateOutcome::NoAccess),
};

// The name of a --check exit status in the JSON outcome event and in a line's summary:
// update-available, cannot-update, current, no-product, not-supported, no-access, interrupted
// (128 and above).
std::string_view CheckOutcomeName(int status);

// --check: never presses "Update F/W". Ends the run once the dialog has judged what a press
// would do (its assessed event) and the judgement has held for one more whole tick: a product
// that left while it was checked (its requests failed, and its removal is handled after the
// tick) is judged again or found gone, as --update would find it. Ends with NoProduct when there
// is no judgement within kNoProductTicks, as --update gives up on a product that never gets
// ready, and with NoAccess as soon as a product cannot be opened for lack of permission, as
// --update does. Keeps the product and firmware the dialog told of, for the answer line.
class CheckDriver final : public events::UpdateEvents {
  public:
    static constexpr std::uint64_t kNoProductTicks = 60;

    explicit CheckDriver(platform::headless::HeadlessWindowSystem& windows);

    std::optional<CheckOutcome> outcome() const { return outcome_; }
    // One line for a person: the answer, the product and the firmware judged. Device text is
    // made visible.
    std::string answerLine() const;

    void deviceSeen(const events::DeviceSeen& device) override { device_ = device; }
    void firmwareJudged(const events::FirmwareJudged& firmware) override;
    void assessed(events::Assessment assessment) override;
    void requestFailed(const events::RequestFailed& failure) override;

  private:
    void onTick();
    void finish(CheckOutcome outcome);

    platform::headless::HeadlessWindowSystem& windows_;
    std::uint64_t startTick_ = 0;
    std::optional<events::DeviceSeen> device_;
    std::optional<events::FirmwareJudged> ef64_;
    std::optional<events::FirmwareJudged> ef32_;
    events::Assessment assessment_ = events::Assessment::None;
    std::uint64_t assessedTick_ = 0;
    std::optional<CheckOutcome> outcome_;
};

// Passes on only what --check --json prints of the dialog: the device seen and each firmware
// judged.
class CheckEvents final : public events::UpdateEvents {
  public:
    explicit CheckEvents(events::UpdateEvents& target) : target_(target) {}
    void deviceSeen(const events::DeviceSeen& device) override { target_.deviceSeen(device); }
    void firmwareJudged(const events::FirmwareJudged& firmware) override {
        target_.firmwareJudged(firmware);
    }

  private:
    events::UpdateEvents& target_;
};

// The status of a line's --check: an interruption; else 0 when any port has an update
// available (the question a script asks: is there anything to update?); else the first of 77
// (a port cannot be opened), 1, 4 and 2 that any port has; else 3.
int CheckLineStatus(const std::vector<std::optional<int>>& statuses);

}  // namespace frontend
