// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "app/quill_pcisp_dlg.h"
#include "device/send_isp_command.h"
#include "firmware/log_fw_identity.h"

// Reads the device's own firmware identity and logs it. There is no image comparison; a successful
// read always reports EF32_0 as 'Old'.
void CQuillPCISPDlg::Check_OTA_Version_at_OTA() {
    LogAppend("Check_OTA_Version_at_OTA -------------------------------------------");
    platform::DeviceHandle device = OpenDevice();
    m_bCheckUnopened = !device.valid();
    if (m_bCheckUnopened) {
        // Nothing judged: the check runs again on the next tick.
        LogAppend("Open USB device failed.");
        m_AutoStartTicks = 0;
        return;
    }

    // A failed read only logs. No verdict event is sent, but the device is still closed and the
    // ticks are reset.
    if (!SendIspCommand(Channel(device), ISP_CMD_READ_FW_INFO)) {
        LogAppend("CMD FAIL.");
    } else {
        FwIdentity own = FwIdentity::FromBytes(g_ReplyBuffer.data());
        std::string nameLine = LogFwIdentity(*this, RecordSource::DeviceEF32_0, own);
        std::int32_t deviceNumber = VersionNumber(own);
        // Index 2 marks the EF32_0 check made in OTA mode.
        Compare_DUT_FW_Name(nameLine, 2);
        // The verdict is fixed at Old whatever the version number, and no image identity
        // accompanies it.
        FirmwareJudged(events::Memory::EF32_0, &own, events::Verdict::Old);
        char line[64];
        std::snprintf(line, sizeof line, "Device EF32_0 FW Version:   %d", deviceNumber);
        LogAppend(line);
    }
    device.close();
    m_AutoStartTicks = 0;
}
