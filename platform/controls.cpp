// SPDX-License-Identifier: Apache-2.0
#include "platform/controls.h"

#include "platform/cdialog.h"

// The handle keeps a plain pointer to the dialog, so the dialog must still exist whenever the
// handle is used.
void CWnd::Bind(CDialog& owner, int id) {
    owner_ = &owner;
    id_ = id;
}

// Looked up on every call through the owner, so a handle works only while its dialog has a host
// attached, and becomes inert again once the host is detached.
platform::WindowHost* CWnd::host() const {
    return owner_ ? owner_->Host() : nullptr;
}

void CWnd::EnableWindow(bool enable) {
    if (auto* h = host()) h->enable(id_, enable);
}

// False both when the handle is unbound and when no host is attached.
bool CWnd::IsWindowEnabled() const {
    auto* h = host();
    return h && h->isEnabled(id_);
}

void CWnd::SetWindowText(const std::string& text) {
    if (auto* h = host()) h->setText(id_, text);
}

void CWnd::AppendWindowText(const std::string& more) {
    if (auto* h = host()) h->appendText(id_, more);
}

// An unbound or detached handle reads as empty text.
std::string CWnd::GetWindowText() const {
    auto* h = host();
    return h ? h->text(id_) : std::string();
}

void CWnd::Invalidate(bool erase) {
    if (auto* h = host()) h->invalidate(id_, erase);
}

int CEdit::GetLineCount() const {
    auto* h = host();
    return h ? h->lineCount(GetDlgCtrlID()) : 0;
}

void CEdit::LineScroll(int lines) {
    if (auto* h = host()) h->lineScroll(GetDlgCtrlID(), lines);
}

// False only when there is no host; once a host took the call the result is true, whether or not
// it knew the control id.
bool CBitmapButton::LoadBitmaps(int bitmapId) {
    auto* h = host();
    if (!h) return false;
    h->setBitmap(GetDlgCtrlID(), bitmapId);
    return true;
}

void CProgressCtrl::SetRange(int low, int high) {
    if (auto* h = host()) h->setRange(GetDlgCtrlID(), low, high);
}

void CProgressCtrl::SetPos(int pos) {
    if (auto* h = host()) h->setPos(GetDlgCtrlID(), pos);
}

// Reads 0 when there is no host, the same as a bar at position 0.
int CProgressCtrl::GetPos() const {
    auto* h = host();
    return h ? h->pos(GetDlgCtrlID()) : 0;
}
