// SPDX-License-Identifier: Apache-2.0
#include "app/quill_pcisp_dlg.h"
#include "flash/ef64_procedure.h"

bool CQuillPCISPDlg::Run_Code_at_Protect_ISP_EF64(platform::DeviceHandle& device) {
    // Writes the EF64 image that Compare_DUT_FW_Name selected, using the protect dialect. Unlike
    // the mask/OTA variant, it logs nothing itself.
    return RunEf64Procedure(Channel(device), *this, g_pEF64_Selected, g_pEF64_Info,
                            kProtectDialect);
}

bool CQuillPCISPDlg::Run_Code_at_Mask0210_or_OTA_ISP_EF64(platform::DeviceHandle& device,
                                                          const std::uint8_t* ef64Main) {
    LogAppend("Run Code at Mask0210 or OTA ISP EF64");
    return RunEf64Procedure(Channel(device), *this, ef64Main, g_pEF64_Info, kMaskOtaDialect);
}
