// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "app/quill_pcisp_dlg.h"
#include "device/send_isp_command.h"
#include "firmware/log_fw_identity.h"

namespace {

// The tool's own EF64 image is unusable: no update until a file is chosen again.
void RejectImage(CQuillPCISPDlg& dlg, platform::DeviceHandle& device) {
    // Both verdicts are reset, so no earlier judgment of either memory outlives the rejected file.
    dlg.g_FirmwareFileOk = 0;
    dlg.g_EF64_Verdict = EF64_NOT_JUDGED;
    dlg.g_EF32_0_Verdict = EF32_0_NOT_JUDGED;
    dlg.EnableUpdateButton(false);
    device.close();
    dlg.m_AutoStartTicks = 0;
    dlg.m_FwFileEdit.SetWindowText("");
    dlg.ShowMessage(events::Message::FileNotSupported,
                    "Firmware file(Binx) is not supported,\r\nPlease select another file.");
}

}  // namespace

// Judges the device's EF64 firmware against the chosen file. It selects the main key, sends the
// image head and reads the image's identity, then reads the device's own identity and compares the
// two version numbers. Every exit, including failures and rejections, sets m_AutoStartTicks to 0.
void CQuillPCISPDlg::Check_Application_Version_Combine() {
    LogAppend("Check_Application_Version_Combine -----------------------------------------");
    platform::DeviceHandle device;
    // With no image loaded the file is rejected before any device is opened.
    if (g_pEF64_Main_1 == nullptr) {
        LogAppend(MissingImageLine("EF64_Main_1"));
        RejectImage(*this, device);
        return;
    }
    device = OpenDevice();
    m_bCheckUnopened = !device.valid();
    if (m_bCheckUnopened) {
        // Nothing judged: the check runs again on the next tick.
        LogAppend("Open USB device failed.");
        m_AutoStartTicks = 0;
        return;
    }

    // This lambda holds the shared ending for any failed command: the device is judged 'Antique'
    // with no identity reported.
    auto commandFailed = [&] {
        LogAppend("CMD FAIL.");
        g_EF64_Verdict = EF64_ANTIQUE;
        LogAppend("Device EF64 FW Version is  'Antique'");
        FirmwareJudged(events::Memory::EF64, nullptr, events::Verdict::Antique);
        device.close();
        m_AutoStartTicks = 0;
    };

    // The order matters: key, then image head, then image info. The || stops at the first failed
    // command.
    if (!SendIspCommand(Channel(device), ISP_CMD_SELECT_AES_KEY, Tail::Zero, KEY_SLOT_MAIN) ||
        !SendIspCommand(Channel(device), ISP_CMD_SEND_IMAGE_HEAD, Tail::Zero, 0, g_pEF64_Main_1) ||
        !SendIspCommand(Channel(device), ISP_CMD_READ_IMAGE_INFO))
        return commandFailed();

    // The image identity is copied out of g_ReplyBuffer here, before the next command's reply
    // overwrites it.
    FwIdentity image = FwIdentity::FromBytes(g_ReplyBuffer.data());
    LogFwIdentity(*this, RecordSource::Image, image);
    std::int32_t imageNumber = VersionNumber(image);
    // An image whose Version(0) is not 100 is rejected. Its identity has already been logged, and
    // no device version is read.
    if (image.Version(0) != 100) return RejectImage(*this, device);

    if (!SendIspCommand(Channel(device), ISP_CMD_READ_FW_INFO)) return commandFailed();
    FwIdentity own = FwIdentity::FromBytes(g_ReplyBuffer.data());
    std::string nameLine = LogFwIdentity(*this, RecordSource::DeviceEF64, own);
    std::int32_t deviceNumber = VersionNumber(own);

    char line[64];
    std::snprintf(line, sizeof line, "BinX File FW Version:   %d", imageNumber);
    LogAppend(line);
    std::snprintf(line, sizeof line, "Device EF64 FW Version: %d", deviceNumber);
    LogAppend(line);

    // A larger file number means the device is behind. For example, file 105 against device 103
    // gives 'Old', equal numbers give 'Current', and a device ahead gives 'New'.
    if (imageNumber > deviceNumber) {
        LogAppend("Device EF64 FW Version is  'Old'");
        g_EF64_Verdict = EF64_OLD;
    } else if (imageNumber == deviceNumber) {
        LogAppend("Device EF64 FW Version is  'Current'");
        g_EF64_Verdict = EF64_CURRENT;
    } else {
        LogAppend("Device EF64 FW Version is  'New'");
        g_EF64_Verdict = EF64_NEW;
    }
    // The ternary maps the stored verdict back to its event. Only Old, Current or New can be set
    // at this point.
    FirmwareJudged(events::Memory::EF64, &own,
                   g_EF64_Verdict == EF64_OLD       ? events::Verdict::Old
                   : g_EF64_Verdict == EF64_CURRENT ? events::Verdict::Current
                                                    : events::Verdict::New,
                   &image);
    // Index 0 is this EF64 check's slot. The EF32_0 checks pass 1 and 2.
    Compare_DUT_FW_Name(nameLine, 0);
    device.close();
    m_AutoStartTicks = 0;
}
