// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/live_status.h"

#include <algorithm>

#include "platform/headless/headless_window_system.h"
#include "res/resource.h"
#include "res/templates.h"

namespace platform::terminal {

namespace {

// Back to the start of the line, and erase it.
constexpr const char* kEraseLine = "\r\x1b[K";

}  // namespace

// Integer division after clamping pos to [0, high]. For example, pos 7 and high 10 give 14 '#' and
// 6 '.', as "B [##############......] 7/10". A high of 0 or less gives an empty bar of 20 dots.
// The numbers printed are the unclamped ones.
std::string LiveStatus::Format(const std::string& banner, int pos, int high) {
    int filled = high > 0 ? std::clamp(pos, 0, high) * kBarWidth / high : 0;
    return banner + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
           std::to_string(pos) + "/" + std::to_string(high);
}

void LiveStatus::erase() {
    if (!shown_) return;
    // \r goes back to column 0 and ESC [K clears to the end of the line, so the next output starts
    // on a blank line. Nothing is written when no status is shown.
    status_ << kEraseLine << std::flush;
    shown_ = false;
}

void LiveStatus::draw() {
    // Nothing is drawn after finish, or before a banner is known.
    if (finished_ || banner_.empty()) return;
    // high is read afresh on every draw, because the progress control may change its range without
    // a position event.
    int high = windows_.mainWindow() ? windows_.mainWindow()->control(IDC_PROGRESS).high : 0;
    erase();
    status_ << Format(banner_, pos_, high) << std::flush;
    shown_ = true;
}

template <typename Event>
void LiveStatus::around(Event&& event) {
    // The status is erased before the inner printer writes, so its lines start at column 0 instead
    // of after the bar. It is drawn again with the values the event just set.
    erase();
    event();
    draw();
}

void LiveStatus::textChanged(int id, const std::string& before, const std::string& after) {
    around([&] { inner_.textChanged(id, before, after); });
}

void LiveStatus::textAppended(int id, const std::string& more) {
    around([&] { inner_.textAppended(id, more); });
}

void LiveStatus::bitmapChanged(int id, int bitmapId) {
    around([&] {
        inner_.bitmapChanged(id, bitmapId);
        // banner_ changes inside the event, so the draw that follows already shows the new banner.
        if (id == IDC_BANNER) banner_ = std::string(res::bannerText(bitmapId));
    });
}

void LiveStatus::posChanged(int id, int pos) {
    around([&] {
        inner_.posChanged(id, pos);
        if (id == IDC_PROGRESS) pos_ = pos;
    });
}

void LiveStatus::enabledChanged(int id, bool enabled) {
    around([&] { inner_.enabledChanged(id, enabled); });
}

void LiveStatus::messageBox(const std::string& text) {
    around([&] { inner_.messageBox(text); });
}

void LiveStatus::printLine(const std::string& line) {
    // The trace line goes to the status stream itself, so it must be wrapped like any event to end
    // up above the bar.
    around([&] { status_ << line << '\n' << std::flush; });
}

void LiveStatus::finish() {
    // erase does not look at finished_, so it runs first. Once finished_ is set, draw returns at
    // once and the bar never comes back.
    erase();
    finished_ = true;
}

}  // namespace platform::terminal
