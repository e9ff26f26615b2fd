// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/update_events.h"

namespace platform::headless {
class HeadlessWindowSystem;
}

namespace frontend {

// Exit statuses of --update.
enum class UpdateOutcome : int {
    Complete = 0,
    Failed = 1,
    AlreadyUpdated = 2,
    NoProduct = 3,
    NotSupported = 4,
    // A product is there, but this user may not open its node (as sysexits' EX_NOPERM).
    NoAccess = 77,
};

// The name of an exit status in the JSON outcome event: complete, failed, already-updated,
// no-product, not-supported, no-access, interrupted (128 and above), or closed for a run
// without --update.
std::string_view OutcomeEventName(int status, bool update);

// Presses "Update F/W" on the first tick it is enabled and ends the run once the update has
// an outcome. The outcome is how the dialog says a stage ended after the press: complete,
// failed or timed out, already updated, refused as not supported. The log is never read:
// devices put their own strings into it. A press counts once the dialog got the click; a click
// dropped because the button was disabled by then is pressed again on a later tick. The run ends
// with NoProduct when the button was never enabled within the first ticks, with NoAccess as soon
// as a product found before the press cannot be opened for lack of permission (no later look
// changes that), and as failed, with the reason on `err`, when it has no outcome after
// kRunLimitTicks. Ticks count from the driver's
// making, so it may join a dialog that has been running for a while (tell it then whether the
// button is enabled).
class UpdateDriver final : public events::UpdateEvents {
  public:
    static constexpr std::uint64_t kNoProductTicks = 60;
    // Far beyond the longest update: 60 ticks to find the product, two stages of at most 40
    // ticks each, the restart and the banner holds in between.
    static constexpr std::uint64_t kRunLimitTicks = 300;

    UpdateDriver(platform::headless::HeadlessWindowSystem& windows, std::ostream& err);

    std::optional<UpdateOutcome> outcome() const { return outcome_; }

    void updateButton(bool enabled) override { enabled_ = enabled; }
    void stageEnded(events::StageEnd end) override;
    void requestFailed(const events::RequestFailed& failure) override;

  private:
    void onTick();
    void finish(UpdateOutcome outcome);

    platform::headless::HeadlessWindowSystem& windows_;
    std::ostream& err_;
    std::uint64_t startTick_ = 0;
    bool pressed_ = false;
    bool enabled_ = false;
    std::optional<UpdateOutcome> outcome_;
};

}  // namespace frontend
