// SPDX-License-Identifier: Apache-2.0
#include "sim/usb_product/memory_summary.h"

#include <algorithm>

#include "tools/firmware_layout.h"

namespace usb_product {

std::string memorySummary(const sim::EFlash& memory) {
    auto main = memory.main();
    // An all-0xFF main area is reported as erased before validity is checked, so blank flash is
    // never called damaged.
    if (std::all_of(main.begin(), main.end(), [](std::uint8_t byte) { return byte == 0xFF; }))
        return "erased";
    if (!memory.valid()) return "damaged";
    sim::IdentityRecord record = memory.record();
    if (sim::isProtectedLoaderRecord(record)) return "protected loader";
    std::string text = "firmware ";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i != 0) text += '.';
        text += std::to_string(record[sim::kRecordVersionOffset + i]);
    }
    text += ' ';
    for (std::size_t i = 0; i < sim::kRecordNameLength; ++i) {
        std::uint8_t byte = record[sim::kRecordNameOffset + i];
        // The name ends at a 0 or 0xFF byte, or after kRecordNameLength bytes; an empty name
        // leaves only the trailing space.
        if (byte == 0 || byte == 0xFF) break;
        text += static_cast<char>(byte);
    }
    return text;
}

}  // namespace usb_product
