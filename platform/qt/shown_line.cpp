// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/shown_line.h"

#include <algorithm>

#include "platform/qt/log_text.h"

namespace platform::qt {

namespace {

// The code point of a valid UTF-8 sequence at the start of `s` and its length; U+FFFD and 1
// when there is none.
std::pair<char32_t, std::size_t> decodeOne(std::string_view s) {
    // Reads byte i as unsigned, so lead bytes above 0x7F compare correctly.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 are not accepted as leads, since they could only begin overlong forms. Leads
    // above 0xF4 would start code points past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    // A sequence cut off by the end of the input yields U+FFFD for its lead byte alone.
    if (s.size() < length) return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        // Only the lead byte is consumed on failure, so the byte that broke the sequence is
        // decoded again as the start of the next one.
        if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates; E0 80 80 gives 0, which is
    // below 0x800, so it shows as U+FFFD.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, length};
}

// Appends the text of `bytes` to `text`, and to `byteAt` (when given) the byte of each unit.
void decode(std::string_view bytes, QString& text, std::vector<std::size_t>* byteAt) {
    // The byte count bounds the units: sequences of 1 to 3 bytes give one unit, and 4 bytes give
    // two.
    text.reserve(text.size() + static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        auto [cp, length] = decodeOne(bytes.substr(i));
        // Code points above the BMP take a surrogate pair. Both units map to the same byte, so F0
        // 9F 98 80 at byte 5 adds 5 and 5.
        if (cp >= 0x10000) {
            text += QChar(QChar::highSurrogate(cp));
            text += QChar(QChar::lowSurrogate(cp));
            if (byteAt != nullptr) byteAt->push_back(i);
        } else {
            text += QChar(static_cast<char16_t>(cp));
        }
        if (byteAt != nullptr) byteAt->push_back(i);
        i += length;
    }
}

}  // namespace

int ShownLine::unitOf(std::size_t byte) const {
    // Gives the first unit whose byte is not below `byte`, so a surrogate pair maps to its high
    // unit. The line's length maps to text.size().
    auto at = std::lower_bound(byteAt.begin(), byteAt.end(), byte);
    return static_cast<int>(at - byteAt.begin());
}

ShownLine showLine(std::string_view bytes) {
    ShownLine line;
    // One entry per byte is enough (see decode), plus one for the closing length.
    line.byteAt.reserve(bytes.size() + 1);
    decode(bytes, line.text, &line.byteAt);
    // This closing entry lets the end of the line map to a unit just past the text.
    line.byteAt.push_back(bytes.size());
    return line;
}

QString showText(std::string_view bytes) {
    QString text;
    std::size_t from = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        // The returned value is the length of the line end starting at `at`, and zero when there
        // is none.
        const std::size_t end = lineEndAt(bytes, at);
        if (end == 0) {
            ++at;
            continue;
        }
        // The text before the line end is decoded on its own, so a sequence never spans a line
        // end; any kind of line end becomes one LF.
        decode(bytes.substr(from, at - from), text, nullptr);
        text += QLatin1Char('\n');
        at += end;
        from = at;
    }
    // Decodes what follows the last line end; this may be empty.
    decode(bytes.substr(from), text, nullptr);
    return text;
}

}  // namespace platform::qt
