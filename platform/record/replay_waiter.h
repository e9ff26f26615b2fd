// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>

#include "platform/headless/waiter.h"
#include "platform/record/replay_device_system.h"

namespace platform::record {

// Virtual time for a replay: while the host waits, the device changes of the recording reach
// it at the ticks they came in the recorded run, and time jumps to the next deadline. The run
// ends where the recorded one ended on a signal, and as soon as it leaves the recording (also
// by going on past the recording's end).
class ReplayWaiter final : public headless::Waiter {
  public:
    ReplayWaiter(ReplayDeviceSystem& replay, std::function<std::uint64_t()> ticks)
        : replay_(replay), ticks_(std::move(ticks)) {}

    std::uint64_t nowMs() const override { return now_; }
    void waitUntil(std::uint64_t deadlineMs) override;
    bool quitRequested() const override;
    // The signal the recorded run ended on, once the replay has reached that point; else 0.
    int quitSignal() const;

  private:
    ReplayDeviceSystem& replay_;
    std::function<std::uint64_t()> ticks_;
    std::uint64_t now_ = 0;
};

}  // namespace platform::record
