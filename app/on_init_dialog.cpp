// SPDX-License-Identifier: Apache-2.0
#include "app/load_firmware_images.h"
#include "app/quill_pcisp_dlg.h"
#include "device/usb_ids.h"
#include "res/resource.h"

bool CQuillPCISPDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    platform::WindowHost* host = Host();

    // About and Help on the system menu.
    if (host->hasSystemMenu()) {
        std::string about = GetPlatform().resources.loadString(IDS_ABOUTBOX);
        // Nothing is added when the About string fails to load. The Help item is added even if its
        // own string comes back empty.
        if (!about.empty()) {
            host->appendMenuSeparator();
            host->appendMenuItem(IDM_ABOUTBOX, about);
            host->appendMenuSeparator();
            host->appendMenuItem(IDM_HELP, GetPlatform().resources.loadString(IDS_HELP));
        }
    }

    host->setIcon(m_hIcon, true);
    host->setIcon(m_hIcon, false);

    m_AutoStartTicks = 0;
    SetBanner(IDB_STANDBY);
    // The bar starts at 0 of 7, and each ProgressAdvance moves it one step.
    SetProgressRange(0, 7);
    SetProgressPos(0);
    EnableUpdateButton(false);

    m_wDevicePID = USBFound();
    // This overrides the flag USBFound set: a device whose PID equals PID_MASK_CODE counts as not
    // found here.
    m_bDeviceFound = (m_wDevicePID != 0 && m_wDevicePID != PID_MASK_CODE) ? 1 : 0;

    LoadFirmwareImages(*this);

    g_FirmwareFileOk = 1;
    g_UpdateWatchdogTicks = 0;

    m_TestButton.EnableWindow(false);
    m_ClearButton.EnableWindow(false);
    m_LogEdit.EnableWindow(false);

    host->setWindowPos(0, 0, 595, 210);
    // Timer id 1 fires every 1000 ms; the id the host returns is kept for later.
    m_TimerId = host->setTimer(1, 1000);

    // This is set after USBFound, which clears the delay to 0.
    m_nMaskProbeDelay = 3;
    g_ResumeAfterReconnect = 0;
    return true;
}
