// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/log_text.h"

#include <algorithm>

namespace platform::qt {

std::size_t lineEndAt(std::string_view text, std::size_t pos) {
    if (text.substr(pos, 3) == "\r\r\n") return 3;
    if (text.substr(pos, 2) == "\r\n") return 2;
    return pos < text.size() && (text[pos] == '\r' || text[pos] == '\n') ? 1 : 0;
}

std::size_t LogText::lineEnd(std::size_t line) const {
    if (line + 1 >= starts_.size()) return text_.size();
    const std::size_t start = starts_[line];
    std::size_t end = starts_[line + 1] - 1;  // the last byte of the line end
    if (text_[end] == '\n') {
        if (end > start && text_[end - 1] == '\r') --end;
        if (end > start && text_[end - 1] == '\r') --end;
    }
    return end;
}

std::size_t LogText::lineOf(std::size_t pos) const {
    auto after = std::upper_bound(starts_.begin(), starts_.end(), pos);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::size_t LogText::snap(std::size_t pos) const {
    const std::size_t line = lineOf(pos);
    return pos > lineEnd(line) ? starts_[line + 1] : pos;
}

void LogText::assign(std::string text) {
    text_ = std::move(text);
    // A long text set back to a short one gives its index room back.
    std::vector<std::size_t>{0}.swap(starts_);
    replace(0, 0, {});
}

void LogText::append(std::string_view more) {
    if (!more.empty()) replace(text_.size(), text_.size(), more);
}

void LogText::replace(std::size_t from, std::size_t to, std::string_view with) {
    // The CRs just before `from` may end up in another line end: the index is rebuilt from the
    // first of them, which follows a line end or a character and so starts no line end.
    std::size_t at = from;
    while (at > 0 && text_[at - 1] == '\r') --at;
    starts_.erase(std::upper_bound(starts_.begin(), starts_.end(), at), starts_.end());
    text_.replace(from, to - from, with);
    const std::string_view text(text_);
    while (at < text.size()) {
        const std::size_t end = lineEndAt(text, at);
        at += std::max<std::size_t>(end, 1);
        if (end > 0) starts_.push_back(at);
    }
}

}  // namespace platform::qt
