// SPDX-License-Identifier: Apache-2.0
#include "sim/usb_product/real_time_scheduler.h"

#include <algorithm>
#include <limits>

namespace usb_product {

std::uint64_t RealTimeScheduler::nowMs() const {
    // Counts milliseconds since construction on the monotonic clock, so wall-clock changes never
    // move due times.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start_)
                                          .count());
}

void RealTimeScheduler::schedule(std::uint64_t delayMs, std::function<void()> work) {
    // The sequence number breaks ties, so two works due in the same millisecond run in the order
    // they were scheduled.
    pending_.emplace(std::make_pair(nowMs() + delayMs, sequence_++), std::move(work));
}

int RealTimeScheduler::msUntilNext() const {
    if (pending_.empty()) return -1;
    std::uint64_t due = pending_.begin()->first.first;
    std::uint64_t now = nowMs();
    if (due <= now) return 0;
    // Clamped so that the value fits poll's int timeout.
    return static_cast<int>(std::min<std::uint64_t>(due - now, std::numeric_limits<int>::max()));
}

void RealTimeScheduler::runDue() {
    // The due time is checked again on each pass. Work is moved out and erased before it runs, so
    // it may schedule more, and work it adds with delay 0 runs in this same call.
    while (!pending_.empty() && pending_.begin()->first.first <= nowMs()) {
        auto work = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        work();
    }
}

}  // namespace usb_product
