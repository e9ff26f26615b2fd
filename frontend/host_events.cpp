/*
 * Turns the changes a headless window reports on the dialog's controls into typed update events on
 * `to_`, ignoring every control other than the log, banner, progress bar and Update button. Log
 * text arrives either as a whole new value or as appended text. Both paths feed one buffer that
 * keeps the unfinished tail, so each CR LF-ended line is sent once. A new value that does not
 * extend the previous one, or follows an empty one, first clears the log and the buffer. Bitmap
 * ids and message-box texts are mapped to enum values: unknown bitmaps are dropped, and unknown
 * texts are sent as Other.
 */
#include "frontend/host_events.h"

#include "platform/headless/headless_window_system.h"
#include "res/resource.h"

namespace frontend {

namespace {

std::optional<events::Banner> BannerOf(int bitmapId) {
    switch (bitmapId) {
        case IDB_STANDBY:
            return events::Banner::Standby;
        case IDB_READY:
            return events::Banner::Ready;
        case IDB_UPDATING:
            return events::Banner::Updating;
        case IDB_UPDATE_COMPLETE:
        case IDB_PASS:
            return events::Banner::UpdateComplete;
        case IDB_FAIL:
            return events::Banner::Fail;
        default:
            return std::nullopt;
    }
}

events::Message MessageOf(const std::string& text) {
    if (text.starts_with("Please disconnect and reconnect")) return events::Message::Reconnect;
    if (text == "Your device is already updated.") return events::Message::AlreadyUpdated;
    if (text.starts_with("Your device's current firmware is not supported"))
        return events::Message::NotSupported;
    return events::Message::Other;
}

}  // namespace

void HostEvents::textChanged(int id, const std::string& before, const std::string& after) {
    if (id != IDC_LOG) return;
    if (!before.empty() && after.starts_with(before)) {
        lines(after.substr(before.size()));
        return;
    }
    partial_.clear();
    to_.logCleared();
    lines(after);
}

void HostEvents::textAppended(int id, const std::string& more) {
    if (id == IDC_LOG) lines(more);
}

void HostEvents::lines(const std::string& more) {
    partial_ += more;
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        to_.logLine(std::string_view(partial_).substr(start, end - start));
    partial_.erase(0, start);
}

void HostEvents::bitmapChanged(int id, int bitmapId) {
    if (id != IDC_BANNER) return;
    if (auto banner = BannerOf(bitmapId)) to_.banner(*banner);
}

void HostEvents::posChanged(int id, int pos) {
    if (id != IDC_PROGRESS) return;
    auto* window = windows_.mainWindow();
    // The maximum comes from the main window's progress control at the time of the change; without
    // a main window, 100 is assumed.
    to_.progress(pos, window != nullptr ? window->control(IDC_PROGRESS).high : 100);
}

void HostEvents::enabledChanged(int id, bool enabled) {
    if (id == IDC_UPDATE_FW) to_.updateButton(enabled);
}

void HostEvents::messageBox(const std::string& text) {
    to_.messageBox(MessageOf(text), text);
}

}  // namespace frontend
