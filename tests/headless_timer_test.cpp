// SPDX-License-Identifier: Apache-2.0
// The headless host's timer after the loop was blocked: at most one tick is pending.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/cdialog.h"
#include "platform/headless/headless_window_system.h"
#include "sim/simulated_device_system.h"
#include "support/test_resources.h"

namespace {

using platform::headless::HeadlessWindowSystem;

// Time that passes while the loop waits, and jumps when something blocks the loop.
class StallableClock final : public platform::headless::Waiter {
  public:
    std::uint64_t nowMs() const override { return now_; }
    void waitUntil(std::uint64_t deadlineMs) override {
        if (deadlineMs > now_) now_ = deadlineMs;
    }
    void stall(std::uint64_t ms) { now_ += ms; }

  private:
    std::uint64_t now_ = 0;
};

// A dialog with a 100 ms timer that notes when each tick arrives; one of its ticks can block
// the loop.
class TickRecorder final : public CDialog {
  public:
    TickRecorder(platform::Platform& platform, StallableClock& clock)
        : CDialog(0, platform), clock_(clock) {}

    bool OnInitDialog() override {
        Host()->setTimer(1, 100);
        return true;
    }
    void OnTimer(int) override {
        ticks.push_back(clock_.nowMs());
        if (ticks.size() == stallOnTick) clock_.stall(stallMs);
    }

    std::vector<std::uint64_t> ticks;
    std::size_t stallOnTick = 0;
    std::uint64_t stallMs = 0;

  private:
    StallableClock& clock_;
};

TEST(HeadlessTimer, AfterAStallOneTickComesAtOnceAndTheRestKeepTheirPeriod) {
    struct Case {
        const char* what;
        bool fromTick;  // the stall is inside the second tick, else in work scheduled at 250 ms
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        // Blocked from 250 to 1250 ms: the ticks due at 300 ... 1200 become one, at 1250.
        {"scheduled work", false, {100, 200, 1250, 1350, 1450}},
        // The second tick blocks from 200 to 1200 ms: one tick at 1200, then every 100 ms.
        {"a slow tick", true, {100, 200, 1200, 1300, 1400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StallableClock clock;
        HeadlessWindowSystem windows(&clock);
        sim::SimulatedDeviceSystem devices;
        testing_support::TestResources resources;
        platform::Platform platform{windows, devices, resources};
        TickRecorder dialog(platform, clock);
        if (c.fromTick) {
            dialog.stallOnTick = 2;
            dialog.stallMs = 1000;
        } else {
            windows.schedule(250, [&clock] { clock.stall(1000); });
        }
        windows.open(dialog);
        windows.tick(5);
        EXPECT_EQ(dialog.ticks, c.expected);
    }
}

}  // namespace
