// SPDX-License-Identifier: Apache-2.0
#include "platform/log_text.h"

namespace platform {

// Text after the last CRLF becomes a last line, but text ending in CRLF gives no empty last line;
// "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> SplitCrLfLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string_view::npos;
         end = text.find("\r\n", start)) {
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

int CountCrLf(std::string_view text) {
    int pairs = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2))
        ++pairs;
    return pairs;
}

// Text without any CRLF still counts as one line.
int EditLineCount(std::string_view text) {
    return CountCrLf(text) + 1;
}

// A CR ending `text` and an LF starting `more` form one pair across the join and are counted once:
// "x\r" then "\ny" adds 1.
int EditLinesAdded(std::string_view text, std::string_view more) {
    const bool joined =
        !text.empty() && text.back() == '\r' && !more.empty() && more.front() == '\n';
    return CountCrLf(more) + (joined ? 1 : 0);
}

}  // namespace platform
