// SPDX-License-Identifier: Apache-2.0
#include "platform/cdialog.h"

// Keeps a reference to the platform, so the platform has to outlive the dialog.
CDialog::CDialog(int templateId, platform::Platform& platform)
    : templateId_(templateId), platform_(platform) {}

// Hands the dialog to the platform's window system and returns whatever result that run ends with.
int CDialog::DoModal() {
    return platform_.windows.runModal(*this);
}

// Does nothing while no host is attached, so calling it before the dialog is shown or after it was
// detached has no effect.
void CDialog::EndDialog(int result) {
    if (host_ != nullptr) host_->endDialog(result);
}

// Runs DoDataExchange first, so the control handles that a subclass binds there have an owner
// before anything else touches them.
bool CDialog::OnInitDialog() {
    DoDataExchange();
    return true;
}

bool CDialog::PreTranslateMessage(const platform::Message&) {
    return false;
}

// Only OK and Cancel have handlers here; any other id gives false, so an override can handle its
// own ids and defer the rest to this one.
bool CDialog::OnCommand(int controlId) {
    switch (controlId) {
        case platform::kIdOk:
            OnOK();
            return true;
        case platform::kIdCancel:
            OnCancel();
            return true;
        default:
            return false;
    }
}

// The results of OnCommand and OnDeviceChange are dropped here; a handler's return value only
// matters to callers that call it directly.
void CDialog::Dispatch(const platform::Message& message) {
    using platform::MessageKind;
    switch (message.kind) {
        case MessageKind::Timer:
            OnTimer(message.id);
            break;
        case MessageKind::DeviceChange:
            OnDeviceChange(message.id, message.param);
            break;
        case MessageKind::Command:
            OnCommand(message.id);
            break;
        case MessageKind::SysCommand:
            OnSysCommand(message.id);
            break;
        case MessageKind::Paint:
            OnPaint();
            break;
        case MessageKind::KeyDown:
            // The dialog manager's default: Enter is OK, Escape is Cancel.
            if (PreTranslateMessage(message)) break;
            // Reached only when PreTranslateMessage did not take the key, so a subclass that
            // returns true for Enter or Escape keeps the dialog open.
            if (message.id == platform::kKeyReturn) OnOK();
            if (message.id == platform::kKeyEscape) OnCancel();
            break;
    }
}
