// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/request_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/device_failure.h"
#include "platform/stop_signals.h"

namespace platform::linux_backend {

namespace {

// Host adapter statuses of the Linux SCSI layer.
constexpr unsigned kDidNoConnect = 0x01;
// Host statuses not named here, such as 0x06, fall to the generic "transport error" in hostReason
// and to FailureKind::Transport in transportStatusKind.
constexpr unsigned kDidBusBusy = 0x02;
constexpr unsigned kDidTimeOut = 0x03;
constexpr unsigned kDidBadTarget = 0x04;
constexpr unsigned kDidAbort = 0x05;
constexpr unsigned kDidError = 0x07;
constexpr unsigned kDidReset = 0x08;
// Driver statuses (low four bits; the high ones are suggestions).
constexpr unsigned kDriverTimeout = 0x06;
constexpr unsigned kDriverStatusMask = 0x0F;
constexpr unsigned kDriverSense = 0x08;

// Added to both time-out reasons and to the line after an interrupted request: those are the cases
// where the device itself has to be reset by the user.
const std::string kReplug = "unplug the device and plug it in again";

// Every line carries the tool's prefix and the node path, so lines about several devices can be
// told apart.
std::string line(const std::string& path, const std::string& reason) {
    return "quill-pcisp: " + path + ": " + reason;
}

// At least two hex digits: hex("host status", 3) gives " (host status 0x03)".
std::string hex(const char* what, unsigned value) {
    char text[40];
    std::snprintf(text, sizeof text, " (%s 0x%02x)", what, value);
    return text;
}

// Statuses are grouped by what the user should check; any status not listed gets the generic text.
std::string hostReason(unsigned status) {
    switch (status) {
        case kDidNoConnect:
        case kDidBadTarget:
            return "the device is not connected any more — check the cable";
        case kDidError:
            return "the USB transfer failed — the device was unplugged, or the cable or port is "
                   "faulty";
        case kDidTimeOut:
            return "no answer in time — the device stopped responding; " + kReplug;
        case kDidAbort:
        case kDidReset:
            return "the request was cut short by a reset of the device or its port";
        case kDidBusBusy:
            return "the USB bus stayed busy";
        default:
            return "transport error";
    }
}

}  // namespace

// `error` must be the errno captured right after the ioctl. ETIMEDOUT has no wording of its own
// here and takes strerror's text, though failedCallKind gives it TimeOut.
std::string describeFailedCall(const std::string& path, int error) {
    std::string reason;
    switch (error) {
        case ENODEV:
        case ENXIO:
        case ENOENT:
            reason = "the device is gone — it was unplugged or has restarted";
            break;
        // Matches SgConnection, which refuses every later request on the connection once an SG_IO
        // call was interrupted.
        case EINTR:
            reason =
                "interrupted while the device had the request; it is not sent again, nor "
                "anything after it";
            break;
        case EACCES:
        case EPERM:
            reason = kPermissionDeniedReason;
            break;
        default:
            reason = std::strerror(error);
            break;
    }
    return line(path, "request failed: " + reason);
}

std::string describeTransportStatus(const std::string& path, unsigned hostStatus,
                                    unsigned driverStatus) {
    // A nonzero host status decides alone; the driver status is only looked at when the host
    // adapter reported nothing.
    if (hostStatus != 0)
        return line(path,
                    "request failed: " + hostReason(hostStatus) + hex("host status", hostStatus));
    // Masking keeps the driver's own code without the sense flag: 0x0E gives 0x0E & 0x0F & ~0x08 =
    // 0x06, a time-out; the sense flag alone gives 0, which is reported as "driver error". The raw
    // value is still shown in hex.
    unsigned driver = driverStatus & kDriverStatusMask & ~kDriverSense;
    std::string reason =
        driver == kDriverTimeout
            ? "no answer within the time-out — the device stopped responding; " + kReplug
            : std::string("driver error");
    return line(path, "request failed: " + reason + hex("driver status", driverStatus));
}

// Same grouping of errno values as describeFailedCall, so a line's wording and its kind agree.
FailureKind failedCallKind(int error) {
    switch (error) {
        case ENODEV:
        case ENXIO:
        case ENOENT:
            return FailureKind::Gone;
        case EINTR:
            return FailureKind::Interrupted;
        case ETIMEDOUT:
            return FailureKind::TimeOut;
        case EACCES:
        case EPERM:
            return FailureKind::Permission;
        default:
            return FailureKind::Transport;
    }
}

// Same order as describeTransportStatus: kDidError, kDidAbort, kDidReset and kDidBusBusy all end
// up as Transport.
FailureKind transportStatusKind(unsigned hostStatus, unsigned driverStatus) {
    switch (hostStatus) {
        case 0:
            break;
        case kDidNoConnect:
        case kDidBadTarget:
            return FailureKind::Gone;
        case kDidTimeOut:
            return FailureKind::TimeOut;
        default:
            return FailureKind::Transport;
    }
    unsigned driver = driverStatus & kDriverStatusMask & ~kDriverSense;
    return driver == kDriverTimeout ? FailureKind::TimeOut : FailureKind::Transport;
}

// Passes to describeStoppedRequest, so the wording of a stop does not depend on this backend.
std::string describeStopped(const std::string& path, int signal) {
    return describeStoppedRequest(path, signal);
}

std::string describeAfterInterruptedRequest(const std::string& path) {
    return line(path,
                "request not sent: an earlier request was interrupted and its outcome is "
                "unknown; " +
                    kReplug);
}

}  // namespace platform::linux_backend
