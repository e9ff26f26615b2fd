// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// Why an open or a request failed, in the words a script can act on.
enum class FailureKind {
    Permission,   // the node exists but this user may not open it
    Busy,         // another program holds the node
    Gone,         // the device left (unplugged, restarted, node removed)
    TakenOver,    // the node now belongs to another device than the one found
    Transport,    // the host adapter or driver reported an error
    TimeOut,      // the device did not answer in time; the request may still run in it
    Interrupted,  // the user asked the run to stop; the request was not sent
    Other,
};

// One failed open or request, as the device system saw it. `cdbLength` is 0 for an open.
struct DeviceFailure {
    std::string node;
    FailureKind kind = FailureKind::Other;
    // One line for a person: what happened and what can be done about it.
    std::string text;
    std::array<std::uint8_t, 16> cdb{};
    std::uint8_t cdbLength = 0;
    std::uint32_t dataLength = 0;
};

// The reason of a refusal for lack of permission, with what gives access: the installed udev
// rule grants it to the user of the active local session; anyone else needs root or the
// product's group.
extern const char* const kPermissionDeniedReason;

// "permission", "busy", "gone", "taken-over", "transport", "time-out", "interrupted", "other".
const char* FailureKindName(FailureKind kind);

}  // namespace platform
