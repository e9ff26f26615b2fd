// SPDX-License-Identifier: Apache-2.0
#include "frontend/status_line.h"

#include <algorithm>

#include "frontend/visible_text.h"

namespace frontend {

namespace {

// Back to the start of the line, and erase it.
constexpr const char* kEraseLine = "\r\x1b[K";

// Fills `pos * width / high` cells, with pos clamped to 0..high and the division rounding down.
// For example, pos 7, high 10, width 20 gives 14 '#' and 6 '.'. A position past `high` fills the
// bar, and a `high` of 0 or less leaves it empty, so the bar is always width + 2 characters.
std::string Bar(int pos, int high, int width) {
    int filled = high > 0 ? std::clamp(pos, 0, high) * width / high : 0;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '.') + "]";
}

}  // namespace

// For example, banner "Updating" (8) and count "7/10" (4) give a line of 8 + 1 + 22 + 1 + 4 = 36.
// With 40 columns it is kept; with 30, room is 29, fixed is 16 and the bar shrinks to 13 cells.
std::string StatusLine::Format(std::string_view banner, int pos, int high, int columns) {
    std::string count = std::to_string(pos) + "/" + std::to_string(high);
    std::string line = std::string(banner) + " " + Bar(pos, high, kBarWidth) + " " + count;
    // A line exactly `columns` wide is already too wide, so it must be strictly shorter.
    if (columns <= 0 || static_cast<int>(line.size()) < columns) return line;
    // A line as wide as the terminal would wrap: the bar gives way first, then the rest.
    int room = columns - 1;
    // The 4 is the two spaces around the bar and its two brackets.
    int fixed = static_cast<int>(banner.size() + count.size()) + 4;
    if (room - fixed >= 3)
        return std::string(banner) + " " + Bar(pos, high, room - fixed) + " " + count;
    line = std::string(banner) + " " + count;
    if (static_cast<int>(line.size()) > room)
        line.resize(static_cast<std::size_t>(std::max(room, 0)));
    return line;
}

// Writes nothing when the line is not on screen, so erasing twice in a row is harmless.
void StatusLine::erase() {
    if (!shown_) return;
    status_ << kEraseLine << std::flush;
    shown_ = false;
}

void StatusLine::draw() {
    // Nothing until the banner and the bar's range are known: no frame with a made-up range.
    if (finished_ || !banner_ || !rangeKnown_) return;
    std::string line = Format(events::BannerText(*banner_), pos_, high_, columns_);
    // An identical frame is not written again.
    if (shown_ && line == drawn_) return;
    // The old line is erased before the new one is written, since a shorter new line would
    // otherwise leave the old one's tail behind.
    if (shown_) status_ << kEraseLine;
    status_ << line << std::flush;
    drawn_ = line;
    shown_ = true;
}

// The order matters: the erase leaves the cursor at column 0 of an empty line, so whatever `print`
// writes starts clean, and the status line comes back below it.
template <typename Print>
void StatusLine::around(Print&& print) {
    erase();
    print();
    draw();
}

void StatusLine::logLine(std::string_view line) {
    around([&] { inner_.logLine(line); });
}

void StatusLine::logCleared() {
    around([&] { inner_.logCleared(); });
}

void StatusLine::banner(events::Banner banner) {
    // A banner that did not change prints nothing: the status line stays as it is.
    if (banner_ == banner) return inner_.banner(banner);
    around([&] {
        inner_.banner(banner);
        // The banner is stored inside `print`, so the `draw` that follows already shows the new
        // one.
        banner_ = banner;
    });
}

void StatusLine::progress(int position, int maximum) {
    // The range is stored before anything else, so even the unchanged-position path below can draw
    // the first frame. For example, `progress(0, 10)` with pos_ at 0 goes straight to `draw`,
    // which shows "[....] 0/10".
    high_ = maximum;
    rangeKnown_ = true;
    if (position == pos_) {
        inner_.progress(position, maximum);
        return draw();
    }
    around([&] {
        inner_.progress(position, maximum);
        pos_ = position;
    });
}

void StatusLine::updateButton(bool enabled) {
    around([&] { inner_.updateButton(enabled); });
}

void StatusLine::messageBox(events::Message kind, std::string_view text) {
    around([&] { inner_.messageBox(kind, text); });
}

void StatusLine::requestFailed(const events::RequestFailed& failure) {
    around([&] {
        inner_.requestFailed(failure);
        // Written after the inner printer's output, while the status line is still erased.
        status_ << VisibleText(failure.text) << '\n' << std::flush;
    });
}

void StatusLine::interrupted(int signal) {
    around([&] { inner_.interrupted(signal); });
}

void StatusLine::printLine(const std::string& line) {
    around([&] { status_ << line << '\n' << std::flush; });
}

// After this, `draw` returns at once, so later events print through `inner_` without a status
// line; the destructor calls this too.
void StatusLine::finish() {
    erase();
    finished_ = true;
}

// Only failure reasons are printed; the other events do whatever the base class does.
void ReasonPrinter::requestFailed(const events::RequestFailed& failure) {
    err_ << VisibleText(failure.text) << '\n' << std::flush;
}

}  // namespace frontend
