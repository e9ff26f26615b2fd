// SPDX-License-Identifier: Apache-2.0
#include "platform/headless/headless_window.h"

#include <algorithm>
#include <stdexcept>

#include "platform/cdialog.h"
#include "platform/headless/headless_window_system.h"
#include "platform/log_text.h"

namespace platform::headless {

// Only controls with an id get state, so id-less statics are unknown to every lookup. Each control
// starts with its caption as text, its line count, and flags taken from the kDisabled and kHidden
// style bits. The template is kept by reference and must outlive the window.
HeadlessWindow::HeadlessWindow(HeadlessWindowSystem& system, CDialog& dialog,
                               const DialogTemplate& tmpl)
    : system_(system), dialog_(dialog), tmpl_(tmpl) {
    for (const ControlTemplate& c : tmpl.controls) {
        if (c.id < 0) continue;
        ControlState state;
        state.cls = c.cls;
        state.text = std::string(c.caption);
        state.lines = EditLineCount(state.text);
        state.enabled = (c.style & kDisabled) == 0;
        state.visible = (c.style & kHidden) == 0;
        state.rect = c.rect;
        controls_[c.id] = state;
    }
}

// Null for an unknown id; every WindowHost call below uses this and quietly ignores such ids.
ControlState* HeadlessWindow::find(int id) {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

const ControlState* HeadlessWindow::find(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

// Unlike the WindowHost calls, this throws std::out_of_range for an unknown id, so tests notice a
// wrong id.
const ControlState& HeadlessWindow::control(int id) const {
    const ControlState* c = find(id);
    if (c == nullptr) throw std::out_of_range("no control " + std::to_string(id));
    return *c;
}

std::string HeadlessWindow::text(int id) const {
    const ControlState* c = find(id);
    return c ? c->text : std::string();
}

void HeadlessWindow::setText(int id, const std::string& text) {
    ControlState* c = find(id);
    if (c == nullptr) return;
    // The old text is moved out before it is replaced, so observers get both the old and the new
    // text.
    std::string before = std::move(c->text);
    c->text = text;
    c->lines = EditLineCount(c->text);
    if (c->firstVisibleLine >= c->lines) c->firstVisibleLine = c->lines - 1;
    system_.notify([&](Observer& o) { o.textChanged(id, before, c->text); });
}

void HeadlessWindow::appendText(int id, const std::string& more) {
    ControlState* c = find(id);
    // An empty append changes nothing and tells no observer.
    if (c == nullptr || more.empty()) return;
    // Lines are only added, so the first visible line stays where it is.
    c->lines += EditLinesAdded(c->text, more);
    c->text += more;
    // Only the end of the text counts for what comes next (a CR there and a LF at the start of
    // more make one line): what is before it can go when nobody reads it back. It goes in
    // steps of the tail's size, so that each byte is moved at most once or twice.
    constexpr std::size_t kTail = HeadlessWindowSystem::kEditTailBytes;
    // With a tail size of T, an edit whose text passes 2T bytes is cut to its last T bytes. Texts
    // are kept whole when the system keeps whole texts or the control is not an edit.
    if (!system_.keepsWholeText() && c->cls == ControlClass::Edit && c->text.size() > 2 * kTail) {
        c->text.erase(0, c->text.size() - kTail);
        // Memory is given back only once capacity passes 4T, so regular appends do not reallocate
        // each time.
        if (c->text.capacity() > 4 * kTail) c->text.shrink_to_fit();
    }
    system_.notify([&](Observer& o) { o.textAppended(id, more); });
}

void HeadlessWindow::enable(int id, bool enabled) {
    ControlState* c = find(id);
    // Setting the state it already has tells no observer.
    if (c == nullptr || c->enabled == enabled) return;
    c->enabled = enabled;
    system_.notify([&](Observer& o) { o.enabledChanged(id, enabled); });
}

bool HeadlessWindow::isEnabled(int id) const {
    const ControlState* c = find(id);
    return c && c->enabled;
}

void HeadlessWindow::setBitmap(int id, int bitmapId) {
    ControlState* c = find(id);
    if (c == nullptr) return;
    c->bitmap = bitmapId;
    system_.notify([&](Observer& o) { o.bitmapChanged(id, bitmapId); });
}

void HeadlessWindow::setRange(int id, int low, int high) {
    ControlState* c = find(id);
    if (c == nullptr) return;
    c->low = low;
    c->high = high;
    // The position is pulled into the new range, but no observer hears of the move.
    c->pos = std::clamp(c->pos, low, high);
}

void HeadlessWindow::setPos(int id, int pos) {
    ControlState* c = find(id);
    if (c == nullptr) return;
    // A progress bar keeps its position within its range.
    int clamped = c->cls == ControlClass::ProgressBar ? std::clamp(pos, c->low, c->high) : pos;
    // An unchanged position tells no observer.
    if (clamped == c->pos) return;
    c->pos = clamped;
    system_.notify([&](Observer& o) { o.posChanged(id, clamped); });
}

int HeadlessWindow::pos(int id) const {
    const ControlState* c = find(id);
    return c ? c->pos : 0;
}

int HeadlessWindow::lineCount(int id) const {
    const ControlState* c = find(id);
    return c ? c->lines : 0;
}

void HeadlessWindow::lineScroll(int id, int lines) {
    ControlState* c = find(id);
    if (c == nullptr) return;
    c->firstVisibleLine = std::clamp(c->firstVisibleLine + lines, 0, lineCount(id) - 1);
}

void HeadlessWindow::invalidate(int id, bool /*erase*/) {
    // Id 0 stands for the whole window, counted apart from the controls.
    if (id == 0) {
        ++windowInvalidations_;
        return;
    }
    if (ControlState* c = find(id)) ++c->invalidations;
}

void HeadlessWindow::redrawNow() {
    ++windowInvalidations_;
    int banner = 0;
    for (const auto& [id, c] : controls_)
        if (c.cls == ControlClass::OwnerDrawButton) banner = c.bitmap;
    redraws_.push_back(banner);
}

void HeadlessWindow::setWindowPos(int x, int y, int width, int height) {
    placement_.x = x;
    placement_.y = y;
    placement_.width = width;
    placement_.height = height;
    ++placement_.moves;
}

Size HeadlessWindow::clientSize() const {
    // The outer size less a thin frame and the caption.
    return {std::max(0, placement_.width - 6), std::max(0, placement_.height - 29)};
}

// Returns the id it was given. Setting the same id again replaces the earlier timer, since
// addTimer removes it first.
int HeadlessWindow::setTimer(int id, int periodMs) {
    system_.addTimer(*this, id, periodMs);
    return id;
}

void HeadlessWindow::postCommand(int controlId) {
    // The command is queued and delivered on a later pump; it is dropped if the dialog has ended
    // by then.
    system_.enqueue([this, controlId] {
        if (!ended()) dialog_.Dispatch({MessageKind::Command, controlId});
    });
}

void HeadlessWindow::messageBox(const std::string& text) {
    system_.showMessageBox(text);
}

std::optional<std::string> HeadlessWindow::fileOpen(const FileDialogSpec& spec) {
    return system_.showFileDialog(spec);
}

void HeadlessWindow::endDialog(int result) {
    // The first result wins and later calls do nothing, so the window's timers are removed only
    // once.
    if (result_) return;
    result_ = result;
    system_.windowEnded(*this);
}

}  // namespace platform::headless
