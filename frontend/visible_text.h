// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace frontend {

// Text for a terminal in which every character that could move the cursor or start a control
// sequence is shown as a visible escape instead: C0 controls and DEL as \xNN, C1 controls
// (U+0080 to U+009F) as \uNNNN, and each byte that is not part of valid UTF-8 as \xNN (a lone
// byte 0x9B is a control sequence introducer to some terminals). Everything else is kept.
std::string VisibleText(std::string_view text);

// As VisibleText, but CR and LF shown as \r and \n, so that a message stays on one line.
std::string VisibleMessage(std::string_view text);

}  // namespace frontend
