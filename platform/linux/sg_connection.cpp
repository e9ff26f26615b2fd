// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/sg_connection.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/linux/request_failure.h"
#include "platform/linux/sg_reply.h"
#include "platform/stop_signals.h"

namespace platform::linux_backend {

namespace {

constexpr std::uint32_t kMillisecondsPerSecond = 1000;

// Seconds are clamped so that the product fits in unsigned: with a 32-bit unsigned, kMaxSeconds is
// 4294967, and 5000000 seconds become 4294967000 ms. Zero stays zero.
unsigned timeoutMs(std::uint32_t seconds) {
    constexpr std::uint32_t kMaxSeconds =
        std::numeric_limits<unsigned>::max() / kMillisecondsPerSecond;
    return std::min(seconds, kMaxSeconds) * kMillisecondsPerSecond;
}

}  // namespace

// Always returns false, so every failure path can return its result directly. Without a
// diagnostics callback nothing is reported, but the caller has already set request.failure.
bool SgConnection::fail(const PassThroughRequest& request, FailureKind kind, std::string line) {
    if (!diagnostics_) return false;
    DeviceFailure failure;
    failure.node = path_;
    failure.kind = kind;
    failure.text = std::move(line);
    failure.cdb = request.cdb;
    failure.cdbLength = request.cdbLength;
    failure.dataLength = request.dataTransferLength;
    diagnostics_(failure);
    return false;
}

bool SgConnection::passThrough(PassThroughRequest& request) {
    // Outputs are cleared first, so a refused request never shows the values of the request before
    // it.
    request.failure.reset();
    request.scsiStatus = 0;
    request.bytesTransferred = 0;
    request.sense.fill(0);
    // A malformed request is refused without a failure kind and without a diagnostic line.
    if (request.cdbLength == 0 || request.cdbLength > request.cdb.size()) return false;
    if (request.dataTransferLength != 0 && request.dataBuffer == nullptr) return false;

    sg_io_hdr_t header{};
    header.interface_id = 'S';
    if (request.dataTransferLength == 0) {
        header.dxfer_direction = SG_DXFER_NONE;
    } else {
        header.dxfer_direction = request.dataIn != 0 ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
        header.dxfer_len = request.dataTransferLength;
        header.dxferp = request.dataBuffer;
    }
    header.cmd_len = request.cdbLength;
    header.cmdp = request.cdb.data();
    header.mx_sb_len = static_cast<unsigned char>(request.sense.size());
    header.sbp = request.sense.data();
    header.timeout = timeoutMs(request.timeOutValue);

    int result;
    int error;
    {
        // The stop check and the ioctl sit under one gate, so a stop cannot arrive between them.
        // errno is read before the gate's destructor runs and could change it.
        RequestGate gate;
        if (int signal = gate.stopSignal()) {
            request.failure = FailureKind::Interrupted;
            // Said once: the attempts after it are refused in silence.
            if (stopReported_) return false;
            stopReported_ = true;
            return fail(request, FailureKind::Interrupted, describeStopped(path_, signal));
        }
        // Unlike the stop, this refusal is reported on every request that follows.
        if (interrupted_) {
            request.failure = FailureKind::Interrupted;
            return fail(request, FailureKind::Interrupted, describeAfterInterruptedRequest(path_));
        }
        result = ::ioctl(fd_.get(), SG_IO, &header);
        error = errno;
    }
    if (result < 0) {
        // An interrupted SG_IO leaves its request with the kernel, which may still send it.
        if (error == EINTR) interrupted_ = true;
        request.failure = failedCallKind(error);
        return fail(request, *request.failure, describeFailedCall(path_, error));
    }
    // The ioctl returned, so the kernel has finished with the request; status and byte count are
    // read even when the transport then counts as failed.
    if (!readCompletedRequest(header, request)) {
        request.failure = transportStatusKind(header.host_status, header.driver_status);
        return fail(request, *request.failure,
                    describeTransportStatus(path_, header.host_status, header.driver_status));
    }
    return true;
}

}  // namespace platform::linux_backend
