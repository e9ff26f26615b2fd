// SPDX-License-Identifier: Apache-2.0
#include "app/quill_pcisp_dlg.h"
#include "res/resource.h"

// Masking with 0xFFF0 drops the low four bits, so any id from IDM_ABOUTBOX to IDM_ABOUTBOX + 15
// opens About. Each dialog is modal and blocks here until it closes.
void CQuillPCISPDlg::OnSysCommand(int id) {
    // 17 first: with its low four bits cleared it also reads 16.
    if (id == IDM_HELP) {
        CHelpIntroDlg help(GetPlatform());
        help.DoModal();
    } else if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(GetPlatform());
        about.DoModal();
    }
}

void CQuillPCISPDlg::OnPaint() {
    platform::WindowHost* host = Host();
    // Only a minimized window is drawn here; otherwise nothing is painted by this handler.
    if (host == nullptr || !host->isIconic()) return;
    host->eraseIconBackground();
    platform::Size client = host->clientSize();
    platform::Size icon = host->iconSize();
    // The +1 rounds half-pixels up: client 33 wide, icon 32 gives (33 - 32 + 1) / 2 = 1.
    int x = (client.width - icon.width + 1) / 2;
    int y = (client.height - icon.height + 1) / 2;
    host->drawIcon(x, y, m_hIcon);
}

bool CQuillPCISPDlg::PreTranslateMessage(const platform::Message& message) {
    // Returning true marks Return and Escape key-downs as handled, so CDialog never sees them;
    // every other message goes to the base class.
    if (message.kind == platform::MessageKind::KeyDown &&
        (message.id == platform::kKeyReturn || message.id == platform::kKeyEscape))
        return true;
    return CDialog::PreTranslateMessage(message);
}

CAboutDlg::CAboutDlg(platform::Platform& platform) : CDialog(IDD_ABOUTBOX, platform) {}

CHelpIntroDlg::CHelpIntroDlg(platform::Platform& platform) : CDialog(IDD_HELP_INTRO, platform) {}
