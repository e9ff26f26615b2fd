// SPDX-License-Identifier: Apache-2.0
#include "frontend/visible_text.h"

#include <cstdint>
#include <cstdio>

namespace frontend {

namespace {

void AppendEscape(std::string& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when there is none.
std::size_t Utf8Length(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    // Lead bytes 0x80–0xC1 (continuation bytes and overlong two-byte leads) and 0xF5–0xFF fall
    // through to 0.
    std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        // For example, E0 80 80 would encode U+0000 in three bytes, so a second byte below A0
        // after E0 is refused.
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // Each `continuation` also checks that index is inside the text, so a sequence cut short
        // at the end counts as invalid.
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

std::string Escaped(std::string_view text, bool lineEnds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        // This test comes before the C0 test, so in message mode CR and LF become \r and \n
        // instead of \x0D and \x0A.
        if (lineEnds && (byte == '\r' || byte == '\n')) {
            out += byte == '\r' ? "\\r" : "\\n";
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            AppendEscape(out, "\\x%02X", byte);
            ++i;
            continue;
        }
        std::size_t length = Utf8Length(text.substr(i));
        // Only the one bad byte is escaped before the scan moves on. For example, E2 82 41 gives
        // \xE2, then \x82 (a lone continuation byte), then 'A'.
        if (length == 0) {
            AppendEscape(out, "\\x%02X", byte);
            ++i;
            continue;
        }
        if (length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
            AppendEscape(out, "\\u%04X", static_cast<std::uint8_t>(text[i + 1]));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace

std::string VisibleText(std::string_view text) {
    return Escaped(text, false);
}

std::string VisibleMessage(std::string_view text) {
    return Escaped(text, true);
}

}  // namespace frontend
