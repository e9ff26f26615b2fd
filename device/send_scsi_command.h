// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

#include "device/isp_channel.h"

// Direction values given to the transport.
inline constexpr std::uint8_t SCSI_IOCTL_DATA_OUT = 0;
inline constexpr std::uint8_t SCSI_IOCTL_DATA_IN = 1;

// Whether a data-in request that moved fewer bytes than asked for fails. It does unless the
// caller never reads the reply.
enum class ShortDataIn { Fails, Accepted };

// Sends one CDB on an open device with up to three immediate attempts, logging one failure
// line per failed attempt; a request that timed out is not attempted again. A request succeeds
// when it completed with GOOD status and, for a data-in request, moved every byte asked for (or
// any number of them, when `shortDataIn` accepts that).
bool SendSCSICommand(const IspChannel& channel, const std::uint8_t* cdb, std::uint8_t cdbLength,
                     std::uint8_t* buffer, std::uint32_t transferLength, std::uint8_t direction,
                     ShortDataIn shortDataIn = ShortDataIn::Fails);

// ISP_CMD_EXECUTE: FF A0 02 as an 11-byte CDB, no data; the outcome is not passed on.
void SendISPExecute(const IspChannel& channel);
