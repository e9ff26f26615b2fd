// SPDX-License-Identifier: Apache-2.0
#include "app/quill_pcisp_dlg.h"

#include "res/resource.h"

// A front-end that posts this id is routed through OnCommand exactly like a click.
const int CQuillPCISPDlg::kUpdateFirmwareCommand = IDC_UPDATE_FW;

namespace {

// The listener of a dialog nobody listens to.
events::UpdateEvents g_Nobody;

}  // namespace

CQuillPCISPDlg::CQuillPCISPDlg(platform::Platform& platform, events::UpdateEvents* events)
    : CDialog(IDD_QUILLPCISP_DIALOG, platform),
      m_hIcon(IDR_MAINFRAME),
      m_pEvents(events != nullptr ? events : &g_Nobody) {}

// Binds each control member to its control id in the dialog template.
void CQuillPCISPDlg::DoDataExchange() {
    DDX_Control(IDC_FW_FILE, m_FwFileEdit);
    DDX_Control(IDC_LOG, m_LogEdit);
    DDX_Control(IDC_AUX_FILE, m_AuxFileEdit);
    DDX_Control(IDC_BANNER, m_StatusBanner);
    DDX_Control(IDC_PROGRESS, m_Progress);
    DDX_Control(IDC_UPDATE_FW, m_UpdateButton);
    DDX_Control(IDC_TEST, m_TestButton);
    DDX_Control(IDC_CLEAR, m_ClearButton);
    DDX_Control(IDC_TRACE, m_TraceEdit);
}

// Returns true for each command handled here; every other id goes to the base class.
bool CQuillPCISPDlg::OnCommand(int controlId) {
    switch (controlId) {
        case IDC_BROWSE:
            OnBrowse();
            return true;
        case IDC_UPDATE_FW:
            OnUpdateFirmware();
            return true;
        case IDC_BROWSE_AUX:
            OnBrowseAux();
            return true;
        case IDC_TEST:
            OnTest();
            return true;
        case IDC_CLEAR:
            OnClear();
            return true;
        default:
            // Cancel (also the close box) goes to the base dialog.
            return CDialog::OnCommand(controlId);
    }
}

platform::DeviceHandle CQuillPCISPDlg::OpenDevice() {
    // With no classified disk, the path is opened without any check. Otherwise the open goes
    // through the classified overload.
    if (!m_ClassifiedDisk) return GetPlatform().devices.open(m_szDevicePath);
    return OpenDevice(*m_ClassifiedDisk);
}

platform::DeviceHandle CQuillPCISPDlg::OpenDevice(const platform::ClassifiedDisk& disk) {
    // Hands both the path and the disk to the platform's classified open.
    return GetPlatform().devices.openClassified(m_szDevicePath, disk);
}
