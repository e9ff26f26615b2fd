// SPDX-License-Identifier: Apache-2.0
#include "platform/device_failure.h"

namespace platform {

// The line shown to a person when an open is refused for lack of permission: which rule grants
// access, and what to do from a remote session, a scheduled job or a container.
const char* const kPermissionDeniedReason =
    "permission denied — the udev rule 70-quill-pcisp.rules gives access to the user of the "
    "active local session only; over SSH, from cron or in a container use sudo, or add the user "
    "to the group quill-pcisp";

// Gives the fixed word a script matches on for each kind.
const char* FailureKindName(FailureKind kind) {
    switch (kind) {
        case FailureKind::Permission:
            return "permission";
        case FailureKind::Busy:
            return "busy";
        case FailureKind::Gone:
            return "gone";
        case FailureKind::TakenOver:
            return "taken-over";
        case FailureKind::Transport:
            return "transport";
        case FailureKind::TimeOut:
            return "time-out";
        case FailureKind::Interrupted:
            return "interrupted";
        // Breaks out instead of returning, so the return after the switch covers Other and also
        // any value outside the enumerators.
        case FailureKind::Other:
            break;
    }
    return "other";
}

}  // namespace platform
