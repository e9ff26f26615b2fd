// SPDX-License-Identifier: Apache-2.0
#include "sim/command_acceptance.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace sim {

namespace {

using Commands = std::initializer_list<const IspCommand*>;

// Compares addresses, not contents, so callers must pass the ISP_CMD_ objects themselves.
bool among(const IspCommand& command, Commands commands) {
    return std::find(commands.begin(), commands.end(), &command) != commands.end();
}

// Mask, protect and OTA code all answer this EF64 service set.
const Commands kEF64Service{&ISP_CMD_SELECT_AES_KEY,     &ISP_CMD_ERASE_EF64_MAIN,
                            &ISP_CMD_ERASE_EF64_INFO,    &ISP_CMD_CHECKSUM_EF64_MAIN,
                            &ISP_CMD_CHECKSUM_EF64_INFO, &ISP_CMD_JUMP_EF64};
// Mask and OTA code share this pair of programming commands. Protect code answers its own pair
// instead.
const Commands kEF64MaskOtaProgramming{&ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA,
                                       &ISP_CMD_PROGRAM_EF64_INFO_MASK_OTA};
// Mask code and application code both answer the EF32 service commands.
const Commands kEF32Service{&ISP_CMD_PROGRAM_EF32_0_MAIN, &ISP_CMD_CHECKSUM_EF32_0_MAIN,
                            &ISP_CMD_PROGRAM_EF32_INFO, &ISP_CMD_CHECKSUM_EF32_INFO,
                            &ISP_CMD_JUMP_EF32};
// ISP_CMD_SELECT_AES_KEY also belongs to kEF64Service. Application code still answers it only at
// Current level, since kEF64Service is not checked for that location.
const Commands kIdentityCommands{&ISP_CMD_SELECT_AES_KEY, &ISP_CMD_READ_FW_INFO,
                                 &ISP_CMD_READ_EF32_0_INFO, &ISP_CMD_SEND_IMAGE_HEAD,
                                 &ISP_CMD_READ_IMAGE_INFO};

}  // namespace

bool acceptsCommand(CodeLocation location, CommandLevel applicationLevel,
                    const IspCommand& command) {
    switch (location) {
        case CodeLocation::MaskCode:
            return among(command, {&ISP_CMD_MASK_QUERY}) || among(command, kEF64Service) ||
                   among(command, kEF64MaskOtaProgramming) || among(command, kEF32Service);
        case CodeLocation::ProtectCode:
            return among(command, kEF64Service) ||
                   among(command,
                         {&ISP_CMD_PROGRAM_EF64_MAIN_PROTECT, &ISP_CMD_PROGRAM_EF64_INFO_PROTECT});
        case CodeLocation::ApplicationCode:
            // Application code answers EXECUTE and the EF32 set at any command level.
            if (among(command, {&ISP_CMD_EXECUTE}) || among(command, kEF32Service)) return true;
            // For example, application code below Current rejects READ_FW_INFO, while OTA code
            // answers it unconditionally.
            return applicationLevel == CommandLevel::Current && among(command, kIdentityCommands);
        case CodeLocation::OtaCode:
            return among(command, {&ISP_CMD_READ_FW_INFO}) || among(command, kEF64Service) ||
                   among(command, kEF64MaskOtaProgramming);
    }
    // Reached only for a location outside the enumerators.
    return false;
}

std::vector<std::uint8_t> maskQueryReply(MaskVariant variant) {
    // The reply is kMaskQueryLength zero bytes. The 17-character name is then written over its
    // start, so the length must be at least 17.
    std::vector<std::uint8_t> reply(kMaskQueryLength, 0);
    std::string_view text =
        variant == MaskVariant::V0210 ? "QPL BOOT ROM 0210" : "QPL BOOT ROM 0110";
    std::copy(text.begin(), text.end(), reply.begin());
    return reply;
}

}  // namespace sim
