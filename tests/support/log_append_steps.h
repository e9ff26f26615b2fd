// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include "platform/controls.h"

namespace testing_support {

// One step on a log edit: its whole text set, or a line appended by the dialog.
struct LogStep {
    enum Kind { Set, Append } kind;
    std::string text;
};

// Lines of every shape, appended to texts of every shape: empty lines, lines that are or hold a
// lone CR or LF, a text without a final line end, a text ending in CR before a line that starts
// with LF or with CR LF (a line end split over the old text and the new line).
inline const std::vector<LogStep>& LogSteps() {
    static const std::vector<LogStep> steps{
        {LogStep::Set, ""},
        {LogStep::Append, "abc"},
        {LogStep::Append, ""},
        {LogStep::Append, "\r"},
        {LogStep::Append, "a\rb\nc"},
        {LogStep::Append, "\n"},
        {LogStep::Append, "two\r\nlines"},
        {LogStep::Set, "a text without a line end"},
        {LogStep::Append, "joined"},
        {LogStep::Set, "ends in CR\r"},
        {LogStep::Append, "\nstarts with LF"},
        {LogStep::Set, "ends in CR\r"},
        {LogStep::Append, "\r\nstarts with CR LF"},
        {LogStep::Append, "tail\r"},
        {LogStep::Append, "\n"},
    };
    return steps;
}

// The dialog's log append as it was before edits had an append: the whole text read, extended,
// set again and scrolled to its last line.
inline void AppendWholeText(CEdit& edit, const std::string& line) {
    std::string text = edit.GetWindowText();
    text += line;
    text += "\r\n";
    edit.SetWindowText(text);
    edit.LineScroll(edit.GetLineCount());
}

}  // namespace testing_support
