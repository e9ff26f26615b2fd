// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/update_events.h"

namespace platform {

// What a line window shows of one USB port and the dialog that serves it.
struct LineRow {
    std::string port;
    std::string serial;  // as the product reported it; empty while not known
    std::string before;  // the EF64 firmware before the run, "v.v.v.v"; empty while not known
    std::string after;   // and after it, once the run is over
    events::Banner banner = events::Banner::Standby;
    int position = 0;
    int maximum = 100;
    bool present = false;    // the port holds a product now
    bool canUpdate = false;  // "Update F/W" is enabled
    bool updating = false;   // an update was asked for and has no outcome yet
    bool finished = false;   // the port's dialog has ended; `outcome` says how
    std::string outcome;     // as the line's summary names it
    double seconds = 0;      // since the line started, when the dialog ended
};

}  // namespace platform
