// SPDX-License-Identifier: Apache-2.0
#include "app/quill_pcisp_dlg.h"
#include "res/resource.h"

void CQuillPCISPDlg::OnBrowse() {
    // Offers .BINX image files first, with all files as the second filter.
    platform::FileDialogSpec spec{".binx|", "*.binx", 6,
                                  "Image file(*.BINX)|*.BINX|All files(*.*)|*.*||"};
    if (auto path = Host()->fileOpen(spec)) {
        m_FwFileEdit.SetWindowText(*path);
        // Only a confirmed choice marks the firmware file as chosen; Cancel leaves the flag as it
        // was.
        g_FirmwareFileOk = 1;
    }
    // OK or Cancel: assess the device again on the next tick.
    g_EF64_Verdict = 0;
    g_EF32_0_Verdict = 0;
}

void CQuillPCISPDlg::OnBrowseAux() {
    platform::FileDialogSpec spec{"", "*.*", 6, "All files(*.*)|*.*||"};
    // The aux path only goes into its edit; unlike OnBrowse, no verdict is reset.
    if (auto path = Host()->fileOpen(spec)) m_AuxFileEdit.SetWindowText(*path);
}

void CQuillPCISPDlg::OnTest() {
    SetBanner(IDB_UPDATING);
    // Forces a repaint, so the new banner shows at once.
    m_StatusBanner.Invalidate(true);
}

void CQuillPCISPDlg::OnClear() {
    ClearLog();
}
