// SPDX-License-Identifier: Apache-2.0
#include "platform/record/serial_mask.h"

namespace platform::record {

namespace {

constexpr std::string_view kOtaPrefix = "00000000EF32";

}  // namespace

std::string SerialMask::standIn(const std::string& serial) {
    if (auto known = standIns_.find(serial); known != standIns_.end()) return known->second;
    std::size_t kept = serial.starts_with(kOtaPrefix) ? kOtaPrefix.size() : 0;
    std::string number = std::to_string(standIns_.size() + 1);
    std::string masked = serial.substr(0, kept);
    std::size_t room = serial.size() - kept;
    // A number longer than the room keeps only its last digits: room 2 and number "123" give "23".
    if (number.size() > room) number = number.substr(number.size() - room);
    masked += std::string(room - number.size(), '0') + number;
    standIns_.emplace(serial, masked);
    return masked;
}

std::string SerialMask::maskParentId(const std::string& parentId) {
    auto slash = parentId.rfind('\\');
    if (slash == std::string::npos || slash + 1 == parentId.size()) return parentId;
    return parentId.substr(0, slash + 1) + standIn(parentId.substr(slash + 1));
}

std::string SerialMask::maskText(std::string text) const {
    for (const auto& [serial, masked] : standIns_)
        for (auto at = text.find(serial); at != std::string::npos;
             at = text.find(serial, at + masked.size()))
            text.replace(at, serial.size(), masked);
    return text;
}

}  // namespace platform::record
