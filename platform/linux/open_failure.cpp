// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/open_failure.h"

#include <cerrno>
#include <cstring>

namespace platform::linux_backend {

// Each errno is turned into a reason, and the line reads "quill-pcisp: <path>: <reason>". EBUSY
// comes from the exclusive open being refused, EACCES and EPERM share kPermissionDeniedReason, and
// any errno not named here falls back to strerror's text.
std::string describeOpenFailure(const std::string& path, int error) {
    std::string reason;
    switch (error) {
        case EBUSY:
            reason = "busy — another program has the device open";
            break;
        case EACCES:
        case EPERM:
            reason = kPermissionDeniedReason;
            break;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            reason = "the device is gone";
            break;
        default:
            reason = std::strerror(error);
            break;
    }
    return "quill-pcisp: " + path + ": " + reason;
}

// Groups errno values exactly as describeOpenFailure does, so a line and its kind agree: ENXIO,
// for example, gives Gone and "the device is gone".
FailureKind openFailureKind(int error) {
    switch (error) {
        case EBUSY:
            return FailureKind::Busy;
        case EACCES:
        case EPERM:
            return FailureKind::Permission;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return FailureKind::Gone;
        default:
            return FailureKind::Other;
    }
}

// Only OtherDevice and Gone have kinds of their own. Same, NotListed and NotADevice leave the
// switch and end as Other.
FailureKind refusedNodeKind(NodeCheck check) {
    switch (check) {
        case NodeCheck::OtherDevice:
            return FailureKind::TakenOver;
        case NodeCheck::Gone:
            return FailureKind::Gone;
        case NodeCheck::Same:
        case NodeCheck::NotListed:
        case NodeCheck::NotADevice:
            break;
    }
    return FailureKind::Other;
}

// Same also has a reason, so every NodeCheck value yields a line even though only a refused check
// is expected here.
std::string describeRefusedNode(const std::string& path, NodeCheck check) {
    std::string reason;
    switch (check) {
        case NodeCheck::Same:
            reason = "the device found there";
            break;
        case NodeCheck::NotListed:
            reason =
                "no device was found there when the devices were last listed; nothing was sent";
            break;
        case NodeCheck::NotADevice:
            reason = "not a device node; nothing was sent";
            break;
        case NodeCheck::Gone:
            reason = "the device is gone";
            break;
        case NodeCheck::OtherDevice:
            reason =
                "another device has taken this node since the product was found there; nothing "
                "was sent to it";
            break;
    }
    return "quill-pcisp: " + path + ": " + reason;
}

}  // namespace platform::linux_backend
