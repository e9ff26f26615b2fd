// SPDX-License-Identifier: Apache-2.0
#include "device/isp_commands.h"

namespace {

// FindIspCommand walks this table in order and returns the first match. Entries that share an
// opcode are told apart by CDB length, byte 2 or transfer length: 0x5A is
// PROGRAM_EF64_INFO_PROTECT with 128 bytes but PROGRAM_EF64_MAIN_MASK_OTA with 65536, and 0xA0 is
// EXECUTE as an 11-byte CDB.
constexpr std::array kAll{
    ISP_CMD_MASK_QUERY,
    ISP_CMD_SELECT_AES_KEY,
    ISP_CMD_EXECUTE,
    ISP_CMD_READ_FW_INFO,
    ISP_CMD_READ_EF32_0_INFO,
    ISP_CMD_SEND_IMAGE_HEAD,
    ISP_CMD_READ_IMAGE_INFO,
    ISP_CMD_ERASE_EF64_MAIN,
    ISP_CMD_ERASE_EF64_INFO,
    ISP_CMD_CHECKSUM_EF64_MAIN,
    ISP_CMD_CHECKSUM_EF64_INFO,
    ISP_CMD_JUMP_EF64,
    ISP_CMD_PROGRAM_EF32_0_MAIN,
    ISP_CMD_CHECKSUM_EF32_0_MAIN,
    ISP_CMD_PROGRAM_EF32_INFO,
    ISP_CMD_CHECKSUM_EF32_INFO,
    ISP_CMD_JUMP_EF32,
    ISP_CMD_PROGRAM_EF64_MAIN_PROTECT,
    ISP_CMD_PROGRAM_EF64_INFO_PROTECT,
    ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA,
    ISP_CMD_PROGRAM_EF64_INFO_MASK_OTA,
};

}  // namespace

std::span<const IspCommand> AllIspCommands() {
    return kAll;
}

const IspCommand* FindIspCommand(const std::uint8_t* cdb, std::uint8_t cdbLength,
                                 std::uint32_t dataLength) {
    // Fewer than 3 bytes cannot hold the opcode and byte 2, and a first byte other than 0xFF is
    // not part of this set.
    if (cdbLength < 3 || cdb[0] != 0xFF) return nullptr;
    for (const IspCommand& command : kAll) {
        if (command.cdbLength != cdbLength || command.opcode != cdb[1] ||
            command.transferLength != dataLength)
            continue;
        // For key-slot and page commands, byte 2 is a caller's argument, so any value matches; for
        // example, FF 62 23 as a 16-byte CDB with no data is SELECT_AES_KEY.
        if (command.byte2Kind == Byte2::Fixed && command.byte2 != cdb[2]) continue;
        return &command;
    }
    return nullptr;
}

std::array<std::uint8_t, 16> BuildCdb(const IspCommand& command, Tail tail, std::uint8_t argument) {
    std::array<std::uint8_t, 16> cdb{};
    cdb[0] = 0xFF;
    cdb[1] = command.opcode;
    cdb[2] = command.byte2Kind == Byte2::Fixed ? command.byte2 : argument;
    // Bytes 7 to 15 get 01 to 09, and bytes 3 to 6 stay zero from the value-initialized array; an
    // 11-byte command sends only bytes 7 to 10 of this tail.
    if (tail == Tail::Sequence)
        for (std::uint8_t i = 0; i < 9; ++i) cdb[7 + i] = static_cast<std::uint8_t>(i + 1);
    return cdb;
}
