// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "platform/scheduler.h"

namespace usb_product {

// The product's clock on the real one: work is kept until its time and run by whoever owns
// the event loop, which sleeps until `msUntilNext()`.
class RealTimeScheduler final : public platform::Scheduler {
  public:
    RealTimeScheduler() : start_(std::chrono::steady_clock::now()) {}

    std::uint64_t nowMs() const override;
    void schedule(std::uint64_t delayMs, std::function<void()> work) override;

    // Milliseconds until the next work is due (0 when some is), -1 when there is none.
    int msUntilNext() const;
    // Runs every work whose time has come, in the order of their times.
    void runDue();

  private:
    std::chrono::steady_clock::time_point start_;
    // By due time, then by the order they were scheduled in.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>> pending_;
    std::uint64_t sequence_ = 0;
};

}  // namespace usb_product
