// SPDX-License-Identifier: Apache-2.0
#include <array>
#include <string_view>

#include "app/quill_pcisp_dlg.h"

namespace {

// This must appear somewhere in the name line before any group can be chosen.
constexpr std::string_view ProjectPattern = "F_TR52_64_";

struct Group {
    std::string_view pattern;
    std::string_view line;
    const std::uint8_t* UpdateState::*ef64;
    const std::uint8_t* UpdateState::*ef32;
};

// The entry at index g is found by its pattern. It sets m_nFwGroup to g + 1 and selects the
// Main_(g + 2) images; for example, "_002" gives group 2 with the Main_3 pair.
constexpr std::array<Group, 4> kGroups{{
    {"_001", "DUT_FW_Group_1 (_001_)", &UpdateState::g_pEF64_Main_2,
     &UpdateState::g_pEF32_0_Main_2},
    {"_002", "DUT_FW_Group_2 (_002_)", &UpdateState::g_pEF64_Main_3,
     &UpdateState::g_pEF32_0_Main_3},
    {"_003", "DUT_FW_Group_3 (_003_)", &UpdateState::g_pEF64_Main_4,
     &UpdateState::g_pEF32_0_Main_4},
    {"_004", "DUT_FW_Group_4 (_004_)", &UpdateState::g_pEF64_Main_5,
     &UpdateState::g_pEF32_0_Main_5},
}};

}  // namespace

void CQuillPCISPDlg::Compare_DUT_FW_Name(std::string NameLine, std::uint8_t mode) {
    // The project test repeats on every call until it passes once; USBFound clears the flag for
    // each device it opens.
    if (m_bProjectMatched == 0) {
        if (NameLine.find(ProjectPattern) != std::string::npos) {
            LogAppend("Compared_DUT_FW_Name__Project_1 PASS");
            m_bProjectMatched = 1;
        } else {
            LogAppend("Compared_DUT_FW_Name__Project_1 FAIL ");
        }
    }
    // Any other mode returns before the EF32_0 verdict is reset.
    if (mode != 0 && mode != 1 && mode != 2) return;

    // Mode 1 never selects a group. A group is chosen at most once per device, while m_nFwGroup is
    // still 0. The first matching pattern in table order wins.
    if (mode != 1 && m_nFwGroup == 0 && m_bProjectMatched == 1) {
        bool found = false;
        for (std::size_t g = 0; g < kGroups.size() && !found; ++g) {
            if (NameLine.find(kGroups[g].pattern) == std::string::npos) continue;
            LogAppend(std::string(kGroups[g].line));
            m_nFwGroup = static_cast<std::uint8_t>(g + 1);
            g_pEF64_Selected = this->*kGroups[g].ef64;
            g_pEF32_0_Selected = this->*kGroups[g].ef32;
            found = true;
        }
        // With no group, the Main_1 images are used and m_nFwGroup stays 0, so a later call may
        // still pick a group.
        if (!found) {
            LogAppend("Compare_DUT_FW_Name All Group Fail (Group 0) ");
            m_nFwGroup = 0;
            g_pEF64_Selected = g_pEF64_Main_1;
            g_pEF32_0_Selected = g_pEF32_0_Main_1;
        }
    }
    // Every call with mode 0, 1 or 2 marks the EF32_0 firmware as old.
    g_EF32_0_Verdict = EF32_0_OLD;
}
