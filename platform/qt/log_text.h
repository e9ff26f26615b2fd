// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::qt {

// The length of the line end that starts at pos, 0 when none does. Line ends are taken from the
// left, longest first: CR CR LF and CR LF are one line end each, and so are a lone LF and a lone
// CR.
std::size_t lineEndAt(std::string_view text, std::size_t pos);

// The text of a log view, kept exactly as given, and where each of its lines starts. The text
// after the last line end is one more line, empty when the text ends in a line end, so an empty
// text is one line.
class LogText {
  public:
    LogText() = default;

    const std::string& str() const { return text_; }
    std::size_t size() const { return text_.size(); }
    std::size_t lineCount() const { return starts_.size(); }
    std::size_t lineStart(std::size_t line) const { return starts_[line]; }
    // Where the line's own text ends, before its line end.
    std::size_t lineEnd(std::size_t line) const;
    // The line a position lies on; a position inside a line end counts as on the line it ends.
    std::size_t lineOf(std::size_t pos) const;
    // The position itself, or the end of the line end it lies inside.
    std::size_t snap(std::size_t pos) const;

    void assign(std::string text);
    // Amortised constant time in the length of the text before.
    void append(std::string_view more);
    // The bytes [from, to) replaced by `with`; the index is rebuilt from the line of `from` on.
    void replace(std::size_t from, std::size_t to, std::string_view with);

  private:
    std::string text_;
    std::vector<std::size_t> starts_{0};
};

}  // namespace platform::qt
