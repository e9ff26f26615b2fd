// SPDX-License-Identifier: Apache-2.0
#include "update/press_assessment.h"

#include "app/quill_pcisp_dlg.h"
#include "device/usb_ids.h"
#include "update/update_images.h"

events::Assessment AssessPress(const CQuillPCISPDlg& d) {
    using events::Assessment;
    // An update that runs, waits for the device's return or is about to start its second stage.
    if (d.g_UpdateWatchdogTicks != 0 || d.m_AutoStartTicks != 0 || d.g_ResumeAfterReconnect != 0)
        return Assessment::None;
    if (d.m_bDeviceFound == 0 || d.m_bCheckUnopened) return Assessment::None;
    // The check rejected the tool's own image: Update F/W stays disabled.
    if (d.g_FirmwareFileOk == 0) return Assessment::NotSupported;
    // Application and OTA Code are judged by their checks; until then nothing is known.
    if (d.m_wDeviceVID == VID_APPLICATION &&
        (d.m_bApplicationCode != 0 ? d.g_EF64_Verdict : d.g_EF32_0_Verdict) == 0)
        return Assessment::None;

    // The handler's order: the images its branch writes, then the branch.
    if (MissingUpdateImageLine(d)) return Assessment::CannotUpdate;
    if (d.m_wDevicePID == PID_MASK_CODE)
        return d.g_MaskVariant0210 == 1 ? Assessment::UpdateAvailable : Assessment::NotSupported;
    if (d.m_wDeviceVID == VID_APPLICATION && d.m_bProjectMatched == 1) {
        if (d.m_bApplicationCode == 0) return Assessment::UpdateAvailable;
        switch (d.g_EF64_Verdict) {
            case EF64_ANTIQUE:
            case EF64_OLD:
                return Assessment::UpdateAvailable;
            case EF64_CURRENT:
            case EF64_NEW:
                return Assessment::Current;
            default:
                return Assessment::None;
        }
    }
    if (d.m_wDevicePID == PID_PROTECT_CODE) return Assessment::UpdateAvailable;
    return Assessment::NotSupported;
}

void CQuillPCISPDlg::ReportAssessment() {
    events::Assessment now = AssessPress(*this);
    if (now == m_LastAssessment) return;
    m_LastAssessment = now;
    Events().assessed(now);
}
