// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/sg_reply.h"

#include <algorithm>
#include <cstdint>

namespace platform::linux_backend {

namespace {

// driver_status flag: sense data was written. Anything else in that field is a driver error.
constexpr unsigned kDriverSense = 0x08;

}  // namespace

bool readCompletedRequest(const sg_io_hdr_t& header, PassThroughRequest& request) {
    // Drivers that fill in only the masked status give the status byte shifted right by one.
    // A masked value no status byte gives is not taken for GOOD.
    unsigned status = header.status != 0 ? header.status : unsigned{header.masked_status} << 1;
    request.scsiStatus = static_cast<std::uint8_t>(std::min(status, 0xFFu));
    if (header.dxfer_len != 0) {
        auto resid = static_cast<std::int64_t>(header.resid);
        auto moved = std::clamp<std::int64_t>(header.dxfer_len - resid, 0, header.dxfer_len);
        request.bytesTransferred = static_cast<std::uint32_t>(moved);
    }
    request.hostStatus = header.host_status;
    request.driverStatus = header.driver_status;
    return header.host_status == 0 && (header.driver_status & ~kDriverSense) == 0;
}

}  // namespace platform::linux_backend
