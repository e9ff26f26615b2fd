// SPDX-License-Identifier: Apache-2.0
#include "app/quill_pcisp_dlg.h"
#include "device/send_scsi_command.h"
#include "device/usb_ids.h"
#include "firmware/log_fw_identity.h"
#include "res/resource.h"
#include "update/update_images.h"

namespace {

constexpr const char* kReconnectMessage =
    "Please disconnect and reconnect the device to your PC, \r\ntry the update again.";
constexpr const char* kNotSupportedMessage =
    "Your device's current firmware is not supported to update. \r\nPlease return the product to "
    "manufacturer.";
constexpr const char* kAlreadyUpdatedMessage = "Your device is already updated.";

// Shows the "Updating..." banner before the blocking work starts.
void StartStage(CQuillPCISPDlg& dlg) {
    // A watchdog value of 1 makes OnTimer count this stage from now; redrawNow paints the banner
    // before the blocking ISP calls hold the thread.
    dlg.g_UpdateWatchdogTicks = 1;
    dlg.SetBanner(IDB_UPDATING);
    dlg.m_StatusBanner.Invalidate(true);
    dlg.Host()->redrawNow();
}

// Clearing the watchdog and the resume flag stops OnTimer from failing the stage or arming an
// automatic start. The banner hold keeps the complete banner for five ticks.
void Pass(CQuillPCISPDlg& dlg, platform::DeviceHandle& device) {
    dlg.LogAppend("PASS.");
    dlg.LogAppend("Test...........4");
    device.close();
    dlg.g_ResumeAfterReconnect = 0;
    dlg.g_UpdateWatchdogTicks = 0;
    dlg.LogAppend("Updat FW.... Update complete !!");
    dlg.SetBanner(IDB_UPDATE_COMPLETE);
    dlg.EndStage(events::StageEnd::Complete);
    dlg.m_StatusBanner.Invalidate(true);
    dlg.SetProgressPos(0);
    dlg.m_Progress.Invalidate(true);
    dlg.g_BannerHoldTicks = 5;
}

// Marking the device not found makes OnTimer rediscover it; the automatic start, resume flag and
// watchdog are all cleared, so nothing continues the update.
void Fail(CQuillPCISPDlg& dlg, platform::DeviceHandle& device, const std::string& message) {
    dlg.LogAppend(message);
    dlg.m_bDeviceFound = 0;
    device.close();
    dlg.m_AutoStartTicks = 0;
    dlg.g_ResumeAfterReconnect = 0;
    dlg.g_UpdateWatchdogTicks = 0;
    dlg.LogAppend("Updat FW.... FAIL !!");
    dlg.LogAppend("");
    dlg.SetBanner(IDB_FAIL);
    dlg.m_StatusBanner.Invalidate(true);
    dlg.SetProgressPos(0);
    dlg.m_Progress.Invalidate(true);
    dlg.g_BannerHoldTicks = 5;
    dlg.EndStage(events::StageEnd::Failed);
    dlg.ShowMessage(events::Message::Reconnect, kReconnectMessage);
}

// Leaves the watchdog, resume flag and automatic start untouched and holds the FAIL banner for 20
// ticks, four times as long as after a failed update.
void Refuse(CQuillPCISPDlg& dlg, platform::DeviceHandle& device) {
    device.close();
    dlg.SetBanner(IDB_FAIL);
    dlg.m_StatusBanner.Invalidate(true);
    dlg.Host()->redrawNow();
    dlg.g_BannerHoldTicks = 20;
    dlg.EndStage(events::StageEnd::Refused);
    dlg.ShowMessage(events::Message::NotSupported, kNotSupportedMessage);
}

// Does not touch the watchdog or banner.
void AlreadyUpdated(CQuillPCISPDlg& dlg, platform::DeviceHandle& device, const char* line) {
    dlg.LogAppend(line);
    dlg.g_ResumeAfterReconnect = 0;
    // The device stays open while the box is shown.
    dlg.EndStage(events::StageEnd::AlreadyUpdated);
    dlg.ShowMessage(events::Message::AlreadyUpdated, kAlreadyUpdatedMessage);
    device.close();
}

}  // namespace

void CQuillPCISPDlg::OnUpdateFirmware() {
    ClearLog();
    LogAppend("Button2...");

    platform::DeviceHandle device;
    // Missing images are reported before anything is opened; Fail then closes a handle that was
    // never opened.
    if (auto missing = MissingUpdateImageLine(*this)) return Fail(*this, device, *missing);

    device = OpenDevice();
    if (!device.valid()) return Fail(*this, device, "Open USB device failed.");
    // OnTimer resets this hold once no stage runs, none waits for the device and no automatic
    // start is pending.
    m_UpdateHold = device.holdProduct();

    // In mask code only variant 0210 is accepted, and one press rewrites EF32_0 and then EF64 with
    // the set-1 main images, with no restart between them.
    if (m_wDevicePID == PID_MASK_CODE) {
        LogAppend("Run Code at Mask...");
        if (g_MaskVariant0210 != 1) {
            LogAppend("Mask 0110....");
            return Refuse(*this, device);
        }
        LogAppend("Mask 0210....");
        StartStage(*this);
        LogAppend("ISP EF32_0");
        if (!Run_Code_at_EF64_ISP_EF32_0_OTA(device, g_pEF32_0_Main_1))
            return Fail(*this, device, "FAIL");
        LogAppend("ISP EF64");
        bool ok = Run_Code_at_Mask0210_or_OTA_ISP_EF64(device, g_pEF64_Main_1);
        // The variant is cleared whatever the result, so a later mask-code press needs it judged
        // again.
        g_MaskVariant0210 = 0;
        return ok ? Pass(*this, device) : Fail(*this, device, "FAIL.");
    }

    if (m_wDeviceVID == VID_APPLICATION && m_bProjectMatched == 1) {
        TraceAppend("DUT FW Updating...");
        // m_bApplicationCode is only ever what discovery read from the USB identity: a first
        // stage leaves it alone, so a press on a device still (or again) in its Application
        // Code takes this branch, and EF64 is rewritten only once discovery has seen the device
        // come back in its OTA Code.
        if (m_bApplicationCode != 0) {
            LogAppend("Run Code at Application ");
            switch (g_EF64_Verdict) {
                case EF64_ANTIQUE:
                    LogAppend("EF64_Antique  -  ISP_CMD_EXECUTE");
                    // The resume flag lets OnTimer arm the automatic second stage once the device
                    // returns in its OTA Code. The device is marked not found so the timer
                    // rediscovers it after the execute command.
                    g_ResumeAfterReconnect = 1;
                    StartStage(*this);
                    SendISPExecute(Channel(device));
                    m_bDeviceFound = 0;
                    device.close();
                    EndStage(events::StageEnd::Restarting);
                    return;
                case EF64_CURRENT:
                    return AlreadyUpdated(*this, device, "EF64_current");
                case EF64_NEW:
                    return AlreadyUpdated(*this, device, "EF64_New");
                case EF64_OLD:
                    LogAppend("EF64_Old");
                    g_ResumeAfterReconnect = 1;
                    StartStage(*this);
                    // EF64_Old starts the stage and sets the resume flag first; any other verdict
                    // reaches default without a banner and without the resume flag, so no
                    // automatic second stage is armed for it.
                    [[fallthrough]];
                default:
                    // First stage: rewrite EF32_0; its jump sends the device to its OTA Code.
                    LogAppend("Test...........2..");
                    g_UpdateWatchdogTicks = 1;
                    // EF32_0 is rewritten only for verdicts from EF32_0_NO_CODE to EF32_0_NEW;
                    // otherwise the stage goes straight to the restart.
                    if (g_EF32_0_Verdict >= EF32_0_NO_CODE && g_EF32_0_Verdict <= EF32_0_NEW) {
                        LogAppend("ISP EF32_0");
                        if (!Run_Code_at_EF64_ISP_EF32_0_OTA(device, g_pEF32_0_Selected))
                            return Fail(*this, device, "FAIL.");
                    }
                    LogAppend("Test...........3");
                    m_bDeviceFound = 0;
                    device.close();
                    EndStage(events::StageEnd::Restarting);
                    return;
            }
        }
        // Second stage: the device runs its OTA Code.
        LogAppend("Run Code at OTA ");
        // Uses the selected EF64 image rather than the set-1 image used from mask code, and clears
        // the mask variant like the mask path.
        StartStage(*this);
        LogAppend("ISP EF64");
        bool ok = Run_Code_at_Mask0210_or_OTA_ISP_EF64(device, g_pEF64_Selected);
        g_MaskVariant0210 = 0;
        return ok ? Pass(*this, device) : Fail(*this, device, "FAIL.");
    }

    if (m_wDevicePID == PID_PROTECT_CODE) {
        StartStage(*this);
        LogAppend("Run Code at Protect ISP EF64");
        // Uses no image pointer of its own; passing or failing ends the stage the same way as the
        // other paths.
        return Run_Code_at_Protect_ISP_EF64(device) ? Pass(*this, device)
                                                    : Fail(*this, device, "FAIL.");
    }

    // Reached when no path matched: not mask code, not a matched Application device, and not
    // protect code.
    LogAppend("Other Code");
    Refuse(*this, device);
}
