// SPDX-License-Identifier: Apache-2.0
#include "app/quill_pcisp_dlg.h"
#include "device/usb_ids.h"

// Only arrival and completed removal are handled: both rediscover the device and clear the mask
// variant and both verdicts, so OnTimer judges the device afresh. No device, or one in mask code,
// counts as not found and disables the update button. Every event returns true.
bool CQuillPCISPDlg::OnDeviceChange(int eventType, std::uintptr_t /*data*/) {
    if (eventType == platform::kDeviceArrival || eventType == platform::kDeviceRemoveComplete) {
        m_wDevicePID = USBFound();
        g_MaskVariant0210 = 0;
        g_EF64_Verdict = EF64_NOT_JUDGED;
        g_EF32_0_Verdict = EF32_0_NOT_JUDGED;
        if (m_wDevicePID != 0 && m_wDevicePID != PID_MASK_CODE) {
            m_bDeviceFound = 1;
        } else {
            m_bDeviceFound = 0;
            EnableUpdateButton(false);
        }
    }
    return true;
}
