// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::qt {

// One line of UTF-8 text as the widgets show it, with the byte each UTF-16 unit came from, so a
// position on the screen maps back to a byte of the text. A byte that does not begin a valid
// UTF-8 sequence shows as U+FFFD on its own.
struct ShownLine {
    QString text;
    std::vector<std::size_t> byteAt;  // one per unit of text, then the line's length

    // The unit a byte position (the start of a character, or the end) shows at.
    int unitOf(std::size_t byte) const;
    std::size_t byteOf(int unit) const { return byteAt[static_cast<std::size_t>(unit)]; }
};

ShownLine showLine(std::string_view bytes);

// Text as shown: decoded as showLine does, every line end one LF.
QString showText(std::string_view bytes);

}  // namespace platform::qt
