// SPDX-License-Identifier: Apache-2.0
#include "sim/code_location.h"

#include <cstdio>

namespace sim {

// Application and OTA code report one shared identity, so USB identity alone cannot tell them
// apart. Mask and protect code differ only in product id.
UsbIdentity usbIdentityOf(CodeLocation location) {
    switch (location) {
        case CodeLocation::MaskCode:
            return {0x4D7B, 0x1B40};
        case CodeLocation::ProtectCode:
            return {0x4D7B, 0x1B41};
        case CodeLocation::ApplicationCode:
        case CodeLocation::OtaCode:
            return {0x6E39, 0x7C15};
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return {0, 0};
}

std::string_view codeLocationName(CodeLocation location) {
    switch (location) {
        case CodeLocation::MaskCode:
            return "Mask Code";
        case CodeLocation::ProtectCode:
            return "Protect_Code";
        case CodeLocation::ApplicationCode:
            return "Application Code";
        case CodeLocation::OtaCode:
            return "OTA Code";
    }
    // Likewise, a value outside the enum gives an empty name.
    return "";
}

std::string parentDeviceId(UsbIdentity identity, std::string_view serial) {
    char prefix[32];
    // %04X writes four upper-case hex digits. For example, {0x4D7B, 0x1B40} with serial "S1" gives
    // USB\VID_4D7B&PID_1B40\S1. The 22-character prefix fits in 32 bytes.
    std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X\\", identity.vendorId,
                  identity.productId);
    return std::string(prefix) + std::string(serial);
}

}  // namespace sim
