// SPDX-License-Identifier: Apache-2.0
#include "device/send_scsi_command.h"

#include <algorithm>
#include <cstdio>

#include "device/isp_commands.h"

bool SendSCSICommand(const IspChannel& channel, const std::uint8_t* cdb, std::uint8_t cdbLength,
                     std::uint8_t* buffer, std::uint32_t transferLength, std::uint8_t direction,
                     ShortDataIn shortDataIn) {
    platform::PassThroughRequest request;
    std::copy_n(cdb, std::min<std::size_t>(cdbLength, request.cdb.size()), request.cdb.begin());
    request.cdbLength = cdbLength;
    request.dataIn = direction;
    request.dataBuffer = buffer;
    request.dataTransferLength = transferLength;

    // A data phase needs data: never hand the device a transfer without a buffer.
    if (buffer == nullptr && transferLength != 0) {
        channel.log.LogAppend("SendSCSICommand FAIL : no data buffer");
        return false;
    }
    for (int attempt = 1; attempt <= 3; ++attempt) {
        request.failure.reset();
        bool completed = channel.device.passThrough(request);
        bool complete = direction != SCSI_IOCTL_DATA_IN || transferLength == 0 ||
                        shortDataIn == ShortDataIn::Accepted ||
                        request.bytesTransferred == transferLength;
        if (completed && request.scsiStatus == platform::kScsiStatusGood && complete) return true;
        char line[48];
        std::snprintf(line, sizeof line, "SendSCSICommand FAIL : >0x%x<", request.scsiStatus);
        channel.log.LogAppend(line);
        // A request that timed out may still be running in the device: sent again, a program
        // or an erase would be carried out twice.
        if (!completed && request.failure == platform::FailureKind::TimeOut) break;
    }
    return false;
}

void SendISPExecute(const IspChannel& channel) {
    auto cdb = BuildCdb(ISP_CMD_EXECUTE, Tail::Zero);
    SendSCSICommand(channel, cdb.data(), ISP_CMD_EXECUTE.cdbLength, nullptr, 0,
                    ISP_CMD_EXECUTE.direction);
}
