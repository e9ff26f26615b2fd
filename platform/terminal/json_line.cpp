#include "platform/terminal/json_line.h"

namespace platform::terminal {

namespace {

bool IsValidUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace

nlohmann::ordered_json JsonEvent(std::string_view name) {
    nlohmann::ordered_json event;
    event["v"] = kJsonEventVersion;
    event["event"] = name;
    return event;
}

void SetText(nlohmann::ordered_json& event, const std::string& key, const std::string& text) {
    event[key] = text;
    if (!IsValidUtf8(text)) event[key + "_bytes"] = Hex(text);
}

std::string JsonLine(const nlohmann::ordered_json& event) {
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform::terminal
