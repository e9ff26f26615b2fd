// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "app/quill_pcisp_dlg.h"
#include "assess/ef32_0_record.h"
#include "device/send_isp_command.h"
#include "firmware/log_fw_identity.h"

// Judges the device's EF32_0 memory. It reads the device's record, classifies it as erased,
// protected or untagged, and otherwise compares its version with the EF32_0 image, in the same way
// as the EF64 check.
void CQuillPCISPDlg::Check_OTA_Version_at_Application() {
    LogAppend("\r");
    LogAppend("Check_OTA_Version_at_Application ------------------------------------");
    platform::DeviceHandle device = OpenDevice();
    m_bCheckUnopened = !device.valid();
    if (m_bCheckUnopened) {
        // Nothing judged: both checks run again on the next tick.
        LogAppend("Open USB device failed.");
        g_EF64_Verdict = EF64_NOT_JUDGED;
        m_AutoStartTicks = 0;
        return;
    }

    FwIdentity own;
    FwIdentity image;
    bool read = false;
    bool imageRead = false;
    // This lambda holds the shared ending. It reports the current verdict with the device record
    // and the image identity only if each was actually read, then closes the device and resets the
    // ticks.
    auto end = [&] {
        // The table is indexed by g_EF32_0_Verdict, so entry i must be the event for verdict value
        // i. Any value of 6 or above reports NotJudged.
        static constexpr events::Verdict kVerdicts[] = {
            events::Verdict::NotJudged, events::Verdict::NoCode,  events::Verdict::Protect,
            events::Verdict::Old,       events::Verdict::Current, events::Verdict::New};
        FirmwareJudged(
            events::Memory::EF32_0, read ? &own : nullptr,
            g_EF32_0_Verdict < 6 ? kVerdicts[g_EF32_0_Verdict] : events::Verdict::NotJudged,
            imageRead ? &image : nullptr);
        device.close();
        m_AutoStartTicks = 0;
    };

    // If the record cannot be read, the memory counts as 'No_Code' and no identity is reported.
    if (!SendIspCommand(Channel(device), ISP_CMD_READ_EF32_0_INFO)) {
        LogAppend("CMD FAIL.");
        g_EF32_0_Verdict = EF32_0_NO_CODE;
        return end();
    }
    own = FwIdentity::FromBytes(g_ReplyBuffer.data());
    read = true;
    LogFwIdentity(*this, RecordSource::DeviceEF32_0, own);
    std::int32_t deviceNumber = VersionNumber(own);

    // The order is erased, then protect signature, then tag. The first match decides the verdict.
    if (IsErasedRecord(own)) {
        g_EF32_0_Verdict = EF32_0_NO_CODE;
        LogAppend("Device EF32_0 is  'No_Code'");
        return end();
    }
    if (HasProtectSignature(own)) {
        g_EF32_0_Verdict = EF32_0_PROTECT;
        LogAppend("Device EF32_0 FW is  'Protect'");
        return end();
    }
    if (!HasEF32_0Tag(own)) {
        g_EF32_0_Verdict = EF32_0_NO_CODE;
        LogAppend("EF32_0 Tag FAIL, Set Device EF32_0 is  'No_Code'");
        return end();
    }
    LogAppend("EF32_0 FW Tag PASS");

    // With no image loaded, g_EF32_0_Verdict keeps whatever value it already held. Only the device
    // record is reported.
    if (g_pEF32_0_Main_1 == nullptr) {
        LogAppend(MissingImageLine("EF32_0_Main_1"));
        LogAppend("CMD FAIL.");
        return end();
    }
    if (!SendIspCommand(Channel(device), ISP_CMD_SELECT_AES_KEY, Tail::Zero, KEY_SLOT_MAIN) ||
        !SendIspCommand(Channel(device), ISP_CMD_SEND_IMAGE_HEAD, Tail::Zero, 0,
                        g_pEF32_0_Main_1) ||
        !SendIspCommand(Channel(device), ISP_CMD_READ_IMAGE_INFO)) {
        LogAppend("CMD FAIL.");
        return end();
    }
    // The device record was copied out earlier, so reusing g_ReplyBuffer here loses nothing.
    image = FwIdentity::FromBytes(g_ReplyBuffer.data());
    imageRead = true;
    std::string nameLine = LogFwIdentity(*this, RecordSource::Image, image);
    std::int32_t imageNumber = VersionNumber(image);

    char line[64];
    std::snprintf(line, sizeof line, "GUI EF32_0 BINX FW Version: %d", imageNumber);
    LogAppend(line);
    std::snprintf(line, sizeof line, "Device EF32_0 FW Version:   %d", deviceNumber);
    LogAppend(line);

    // The comparison is the same as for EF64. The file ahead of the device gives 'Old'.
    if (imageNumber > deviceNumber) {
        LogAppend("Device EF32_0 FW Version is  'Old'");
        g_EF32_0_Verdict = EF32_0_OLD;
    } else if (imageNumber == deviceNumber) {
        LogAppend("Device EF32_0 FW Version is  'Current'");
        g_EF32_0_Verdict = EF32_0_CURRENT;
    } else {
        LogAppend("Device EF32_0 FW Version is  'New'");
        g_EF32_0_Verdict = EF32_0_NEW;
    }
    // Index 1 marks the EF32_0 check made in application mode.
    Compare_DUT_FW_Name(nameLine, 1);
    end();
}
