// SPDX-License-Identifier: Apache-2.0
#include "sim/request_trace.h"

#include <cstdio>

namespace sim {

// The loop stops at the array's end even if cdbLength is larger. Each byte needs four chars: a
// space, two hex digits and the terminator.
std::string formatTraceLine(const TraceEntry& entry) {
    std::string line = "cdb:";
    for (std::size_t i = 0; i < entry.cdbLength && i < entry.cdb.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", entry.cdb[i]);
        line += hex;
    }
    line += entry.dataIn ? " dir=in" : " dir=out";
    line += " len=" + std::to_string(entry.transferLength);
    return line;
}

void RequestTrace::record(const TraceEntry& entry, std::span<const std::uint8_t> dataOut) {
    // The listener runs before the keep check, so it sees every request even when nothing is kept.
    if (listener_) listener_(entry);
    if (keep_ == Keep::Nothing) return;
    entries_.push_back(entry);
    if (keep_ == Keep::RequestsAndData)
        entries_.back().dataOut.assign(dataOut.begin(), dataOut.end());
}

}  // namespace sim
