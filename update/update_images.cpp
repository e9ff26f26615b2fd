// SPDX-License-Identifier: Apache-2.0
#include "update/update_images.h"

#include <initializer_list>
#include <utility>

#include "app/quill_pcisp_dlg.h"
#include "device/usb_ids.h"
#include "firmware/log_fw_identity.h"

namespace {

using Need = std::pair<const std::uint8_t*, const char*>;

std::optional<std::string> FirstMissing(std::initializer_list<Need> needs) {
    for (const auto& [image, name] : needs)
        if (image == nullptr) return MissingImageLine(name);
    return std::nullopt;
}

// The protected loader is given the EF64 image of the device's name group, but the loader
// tells no firmware name: the group is the one a device seen earlier in this run in its
// Application or OTA Code selected. With every EF64 image loaded, an empty selection means
// that no device has selected one yet.
constexpr const char* kNoNameGroupLine =
    "Name group not known, nothing sent: the protected loader would be written with the EF64 "
    "image of the device's name group (one of EF64_Main_1 to EF64_Main_5), which only a device "
    "seen earlier in this run in Application or OTA Code selects.";

bool NoNameGroupSelected(const CQuillPCISPDlg& d) {
    return d.g_pEF64_Selected == nullptr && d.g_pEF64_Main_1 != nullptr &&
           d.g_pEF64_Main_2 != nullptr && d.g_pEF64_Main_3 != nullptr &&
           d.g_pEF64_Main_4 != nullptr && d.g_pEF64_Main_5 != nullptr;
}

}  // namespace

std::optional<std::string> MissingUpdateImageLine(const CQuillPCISPDlg& d) {
    if (d.m_wDevicePID == PID_MASK_CODE) {
        if (d.g_MaskVariant0210 != 1) return std::nullopt;
        return FirstMissing({{d.g_pEF32_0_Main_1, "EF32_0_Main_1"},
                             {d.g_pEF32_0_Info, "EF32_0_Info"},
                             {d.g_pEF64_Main_1, "EF64_Main_1"},
                             {d.g_pEF64_Info, "EF64_Info"}});
    }
    if (d.m_wDeviceVID == VID_APPLICATION && d.m_bProjectMatched == 1) {
        if (d.m_bApplicationCode == 0)
            return FirstMissing(
                {{d.g_pEF64_Selected, "EF64 of the name group"}, {d.g_pEF64_Info, "EF64_Info"}});
        bool writesEf32 = d.g_EF64_Verdict != EF64_ANTIQUE && d.g_EF64_Verdict != EF64_CURRENT &&
                          d.g_EF64_Verdict != EF64_NEW && d.g_EF32_0_Verdict >= EF32_0_NO_CODE &&
                          d.g_EF32_0_Verdict <= EF32_0_NEW;
        if (!writesEf32) return std::nullopt;
        return FirstMissing({{d.g_pEF32_0_Selected, "EF32_0 of the name group"},
                             {d.g_pEF32_0_Info, "EF32_0_Info"}});
    }
    if (d.m_wDevicePID == PID_PROTECT_CODE) {
        if (NoNameGroupSelected(d)) return std::string(kNoNameGroupLine);
        return FirstMissing(
            {{d.g_pEF64_Selected, "EF64 of the name group"}, {d.g_pEF64_Info, "EF64_Info"}});
    }
    return std::nullopt;
}
