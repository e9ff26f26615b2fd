// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/json_line.h"

namespace platform::terminal {

namespace {

// nlohmann's default strict dump throws type_error on invalid UTF-8. That exception is the test
// here, and the dumped string is thrown away.
bool IsValidUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// Two upper-case digits per byte, high nibble first: the bytes C3 28 give "C328".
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

int HexDigit(char c) {
    // Only digits and upper-case A to F are accepted, which matches what Hex writes; anything else
    // gives -1.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
    // The plain field is kept, so a reader that ignores `_bytes` still gets readable text.
    // JsonLine later writes its invalid sequences as U+FFFD.
    if (!IsValidUtf8(text)) event[key + "_bytes"] = Hex(text);
}

std::string TextOf(const nlohmann::ordered_json& event, const std::string& key) {
    auto bytes = event.find(key + "_bytes");
    // The `_bytes` twin is preferred because, for invalid input, the plain field holds only
    // replacement characters.
    if (bytes != event.end() && bytes->is_string()) {
        const std::string& hex = bytes->get_ref<const std::string&>();
        std::string text;
        // Decodes pairs of digits. A trailing odd digit is dropped, and decoding stops at the
        // first pair holding a non-hex digit, returning the bytes so far.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
            if (high < 0 || low < 0) break;
            text += static_cast<char>(high * 16 + low);
        }
        return text;
    }
    auto text = event.find(key);
    if (text == event.end() || !text->is_string()) return {};
    return text->get<std::string>();
}

std::string JsonLine(const nlohmann::ordered_json& event) {
    // error_handler_t::replace writes invalid UTF-8 as U+FFFD instead of throwing, and
    // ensure_ascii false leaves other non-ASCII text as raw UTF-8 bytes.
    std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The dump escapes C0 controls only. DEL and the C1 controls can stand only inside
    // strings, where their escapes mean the same characters.
    std::string escaped;
    escaped.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto byte = static_cast<unsigned char>(line[i]);
        // At the end of the line, next is 0, which is outside 0x80 to 0x9F, so a final C2 byte is
        // copied unchanged.
        auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
        if (byte == 0x7F) {
            escaped += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            static constexpr char kDigits[] = "0123456789abcdef";
            escaped += "\\u00";
            escaped += kDigits[next >> 4];
            escaped += kDigits[next & 0x0F];
            ++i;
        } else {
            escaped += line[i];
        }
    }
    return escaped;
}

}  // namespace platform::terminal
