// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lines of a log text whose lines each end in CR LF; a last line without one counts too.
std::vector<std::string> SplitCrLfLines(std::string_view text);

// How many CR LF pairs the text holds.
int CountCrLf(std::string_view text);

// How many lines an edit shows for its text: one more than its CR LF pairs.
int EditLineCount(std::string_view text);

// How many lines an edit's text gains when more is added at its end: a CR at the end of the
// text and a LF at the start of more make one more pair.
int EditLinesAdded(std::string_view text, std::string_view more);

}  // namespace platform
