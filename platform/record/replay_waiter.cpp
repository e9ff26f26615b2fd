// SPDX-License-Identifier: Apache-2.0
#include "platform/record/replay_waiter.h"

namespace platform::record {

// Changes handed over end the wait without moving the virtual clock; only when none came does time
// jump to the deadline.
void ReplayWaiter::waitUntil(std::uint64_t deadlineMs) {
    // Changes that arrive end the wait early, as on the real host.
    if (replay_.deliverWaitingChanges()) return;
    // The clock never moves back: a deadline already past leaves now_ as it is.
    if (deadlineMs > now_) now_ = deadlineMs;
}

int ReplayWaiter::quitSignal() const {
    // A signal is reported only once every entry before the End is served and the End holds one,
    // and then only from its tick on.
    if (!replay_.finished() || replay_.end().signal == 0) return 0;
    return ticks_() >= replay_.endTick() ? replay_.end().signal : 0;
}

bool ReplayWaiter::quitRequested() const {
    if (replay_.divergence()) return true;
    if (quitSignal() != 0) return true;
    // The recorded run stopped at endTick(), so a tick past it once all is served means the run
    // has left the recording.
    if (replay_.finished() && ticks_() > replay_.endTick()) {
        replay_.diverge("the run went on after the recording ended (at tick " +
                        std::to_string(replay_.endTick()) + ")");
        return true;
    }
    return false;
}

}  // namespace platform::record
