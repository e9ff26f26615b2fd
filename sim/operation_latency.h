// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

// How long the controller is busy with the slow eFlash operations before it answers. All
// zero: it answers at once.
struct OperationLatency {
    std::uint64_t eraseMainMs = 0;
    std::uint64_t eraseInfoMs = 0;
    std::uint64_t programMsPerKiB = 0;
    std::uint64_t checksumMs = 0;

    // A small controller's eFlash: a sector-by-sector erase of the 64 KiB main area, a page
    // erase, word programming, and a checksum read over the whole area.
    static OperationLatency realistic() { return {240, 20, 4, 30}; }
    bool any() const {
        return eraseMainMs != 0 || eraseInfoMs != 0 || programMsPerKiB != 0 || checksumMs != 0;
    }
};

// Holds up the request that is being answered for this many milliseconds.
using BusyWait = std::function<void(std::uint64_t ms)>;

}  // namespace sim
