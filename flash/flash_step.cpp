// SPDX-License-Identifier: Apache-2.0
#include "flash/flash_step.h"

#include <string>

#include "device/send_isp_command.h"

bool FlashStep(const IspChannel& channel, std::string_view line, const IspCommand& command,
               Tail tail, std::uint8_t argument, const std::uint8_t* image) {
    // The step's line is logged before sending, so any per-attempt failure lines from the
    // transport and the final "FAIL." appear under it.
    channel.log.LogAppend(std::string(line));
    if (SendIspCommand(channel, command, tail, argument, image)) return true;
    channel.log.LogAppend("FAIL.");
    return false;
}
