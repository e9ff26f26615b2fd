// SPDX-License-Identifier: Apache-2.0
#include "flash/ef64_procedure.h"

#include "device/send_isp_command.h"
#include "firmware/log_fw_identity.h"
#include "flash/flash_step.h"

bool RunEf64Procedure(const IspChannel& channel, ProgressSink& progress,
                      const std::uint8_t* ef64Main, const std::uint8_t* ef64Info,
                      const Ef64Dialect& dialect) {
    // Refused before the erases: never erase what cannot be programmed again.
    if (ef64Main == nullptr || ef64Info == nullptr) {
        // When both images are missing, only EF64_Main is named.
        channel.log.LogAppend(MissingImageLine(ef64Main == nullptr ? "EF64_Main" : "EF64_Info"));
        channel.log.LogAppend("FAIL.");
        return false;
    }
    // A failed erase is logged and passed over.
    FlashStep(channel, "Erase EF64*8 Main Memory", ISP_CMD_ERASE_EF64_MAIN, Tail::Zero);
    FlashStep(channel, "Erase EF64*8 Information Page", ISP_CMD_ERASE_EF64_INFO, Tail::Zero);

    // This first key selection always uses Tail::Zero; from the program step on, the dialect's
    // tail is used.
    if (!FlashStep(channel, "Select AES Key", ISP_CMD_SELECT_AES_KEY, Tail::Zero, KEY_SLOT_MAIN))
        return false;
    // A full run advances progress five times: after each key selection, each program and the
    // information checksum. An early failure stops with fewer.
    progress.ProgressAdvance();

    const Tail tail = dialect.tailFromProgram;
    if (!FlashStep(channel, "Program EF64K*8 Main Memory", dialect.programMain, tail, 0, ef64Main))
        return false;
    progress.ProgressAdvance();
    if (!FlashStep(channel, "EF64K*8 Main Memory Checksum", ISP_CMD_CHECKSUM_EF64_MAIN, tail))
        return false;
    if (!FlashStep(channel, "Select AES Key", ISP_CMD_SELECT_AES_KEY, tail, KEY_SLOT_INFO))
        return false;
    progress.ProgressAdvance();
    if (!FlashStep(channel, "Program EF64K*8 Information Page", dialect.programInfo, tail, 0,
                   ef64Info))
        return false;
    progress.ProgressAdvance();
    if (!FlashStep(channel, "EF64K*8 Information Page Checksum", ISP_CMD_CHECKSUM_EF64_INFO, tail))
        return false;
    progress.ProgressAdvance();

    channel.log.LogAppend(std::string(dialect.jumpLine));
    // The jump line is logged before the jump, and the jump's outcome does not change the result:
    // true means both checksums passed.
    SendIspCommand(channel, ISP_CMD_JUMP_EF64, tail);
    return true;
}
