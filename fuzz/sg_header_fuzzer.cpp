// SPDX-License-Identifier: Apache-2.0
// What the kernel writes into the header of an SG_IO request, with any values in its status,
// host and driver status, residual count and sense length fields. A request counts as
// completed only without host or driver errors, never reports more bytes moved than asked
// for, and never reads as GOOD when the device's status was not.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "platform/linux/sg_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput input(data, size);
    platform::PassThroughRequest request;
    request.dataIn = input.byte() & 1;
    request.dataTransferLength = input.u32();

    // The header as the connection hands it to the kernel, then what the kernel wrote back.
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.dxfer_len = request.dataTransferLength;
    header.mx_sb_len = static_cast<unsigned char>(request.sense.size());
    header.sbp = request.sense.data();
    header.status = input.byte();
    header.masked_status = input.byte();
    header.msg_status = input.byte();
    header.sb_len_wr = input.byte();
    header.host_status = input.u16();
    header.driver_status = input.u16();
    header.resid = static_cast<int>(input.u32());
    header.duration = input.u32();
    header.info = input.u32();
    auto sense = input.bytes(request.sense.size());
    std::memcpy(request.sense.data(), sense.data(), sense.size());

    bool completed = platform::linux_backend::readCompletedRequest(header, request);

    if (completed && (header.host_status != 0 || (header.driver_status & ~0x08u) != 0))
        __builtin_trap();
    if (request.bytesTransferred > request.dataTransferLength) __builtin_trap();
    if (header.resid >= 0 && static_cast<std::uint32_t>(header.resid) <= header.dxfer_len &&
        request.bytesTransferred != header.dxfer_len - static_cast<std::uint32_t>(header.resid))
        __builtin_trap();
    if (request.scsiStatus == platform::kScsiStatusGood &&
        (header.status != 0 || header.masked_status != 0))
        __builtin_trap();
    return 0;
}
