// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "app/quill_pcisp_dlg.h"
#include "device/usb_identity.h"

namespace {

// Limits of the descriptor and of the platform reads, in UTF-16 characters.
constexpr std::size_t kMaxDevicePath = 254;  // without the terminator
// The compatible identifiers arrive as a list in a 520-byte block: the first one, its
// terminator and the terminator that ends the list.
constexpr std::size_t kMaxCompatibleId = 520 / 2 - 2;
// 160 characters of read capacity, less the terminator, gives 159.
constexpr std::size_t kMaxParentId = 160 - 1;         // the read's capacity, less the terminator
// 80 − 3 − 1 leaves 76 serial characters for the log line.
constexpr std::size_t kMaxSerialInLine = 80 - 3 - 1;  // the line holds "SN:" and a terminator

// Converts the device layer's code location into the event's. NotProduct, and any value outside
// the enum, become Other.
events::CodeLocation EventCodeLocation(CodeLocation location) {
    switch (location) {
        case CodeLocation::MaskCode:
            return events::CodeLocation::MaskCode;
        case CodeLocation::ProtectCode:
            return events::CodeLocation::ProtectCode;
        case CodeLocation::ApplicationCode:
            return events::CodeLocation::ApplicationCode;
        case CodeLocation::OtaCode:
            return events::CodeLocation::OtaCode;
        case CodeLocation::NotProduct:
            break;
    }
    return events::CodeLocation::Other;
}

}  // namespace

// Walks every present disk interface in index order and keeps the last product node that opens. It
// returns that node's PID and fills the VID and classified disk from the same node. It returns 0
// when none opens.
std::uint16_t CQuillPCISPDlg::USBFound() {
    std::uint16_t result = 0;
    m_wDeviceVID = 0;
    // VID and classified disk are cleared first, so a scan that finds nothing leaves no earlier
    // device classified. m_szDevicePath is not cleared.
    m_ClassifiedDisk.reset();

    auto interfaces = GetPlatform().devices.presentDiskInterfaces();
    // Returns before the flags below are reset, so m_bDeviceFound, m_bApplicationCode and
    // m_nMaskProbeDelay keep their earlier values.
    if (!interfaces) {
        LogAppend("USBFound handle error");
        return 0;
    }
    m_bApplicationCode = 0;
    m_bDeviceFound = 0;
    m_nMaskProbeDelay = 0;

    // The scan ends at the first index that does not exist.
    for (std::size_t index = 0; interfaces->exists(index); ++index) {
        auto path = interfaces->interfacePath(index);
        // A missing path skips only this interface.
        if (!path) {
            LogAppend("USBFound get interface detail error");
            continue;
        }
        auto compatible = interfaces->compatibleId(index);
        // A failure reading the compatible id or the parent stops the whole scan with `break`,
        // unlike the path failure above. Devices already classified in this scan are kept.
        if (!compatible || Utf16Length(*compatible) > kMaxCompatibleId) {
            LogAppend("USBFound get registry property error");
            break;
        }
        if (!interfaces->hasParent(index)) {
            LogAppend("USBFound get parent ID error");
            break;
        }
        auto parentId = interfaces->parentDeviceId(index);
        if (!parentId || Utf16Length(*parentId) > kMaxParentId) {
            LogAppend("USBFound get device id error");
            break;
        }
        // Only USB storage disks go further, and only after their ids have been read and checked.
        if (!IsUsbStorageDisk(*compatible)) continue;

        auto identity = ParseParentDeviceId(*parentId);
        if (!identity) continue;
        char line[32];
        std::snprintf(line, sizeof line, "VID:%04X PID:%04X", identity->vid, identity->pid);
        LogAppend(line);
        // The log shows at most 76 serial characters; the event below carries the full serial.
        LogAppend("SN:" + std::string(Utf16Prefix(identity->serial, kMaxSerialInLine)));

        CodeLocation location =
            ClassifyCodeLocation(identity->vid, identity->pid, identity->serial);
        if (location == CodeLocation::NotProduct) continue;

        // By now VID, PID and serial are already logged for this node.
        if (Utf16Length(*path) > kMaxDevicePath) {
            LogAppend("USBFound device path too long, skipped");
            continue;
        }
        // The path is set before the open, so a failed open leaves m_szDevicePath on this node
        // while m_ClassifiedDisk keeps an earlier one.
        m_szDevicePath = *path;
        events::DeviceSeen seen;
        seen.node = *path;
        seen.port = interfaces->port(index).value_or("");
        seen.vid = identity->vid;
        seen.pid = identity->pid;
        seen.serial = identity->serial;
        seen.code = EventCodeLocation(location);
        // Every product node with an acceptable path is reported, even one that then fails to
        // open.
        Events().deviceSeen(seen);

        // The open checks the node against this disk; the flags, and what later opens check,
        // change only once it opened.
        platform::ClassifiedDisk disk{*parentId, interfaces->port(index)};
        platform::DeviceHandle device = OpenDevice(disk);
        if (!device.valid()) {
            LogAppend("Open Ostrel USB device failed.");
            continue;
        }
        LogAppend("Open Ostrel USB device Passed.");
        // Clears the project and group matches, so Compare_DUT_FW_Name starts over for this
        // device.
        m_bProjectMatched = 0;
        m_nFwGroup = 0;
        switch (location) {
            // Mask Code sets no flags; m_bDeviceFound and m_bApplicationCode keep whatever an
            // earlier node in this scan set.
            case CodeLocation::MaskCode:
                LogAppend("Run Code at Mask Code");
                break;
            case CodeLocation::ProtectCode:
                LogAppend("Run Code at Protect_Code");
                m_bDeviceFound = 1;
                break;
            case CodeLocation::OtaCode:
                LogAppend("Run Code at Application/OTA Code");
                LogAppend("Run Code at OTA Code");
                m_bDeviceFound = 1;
                m_bApplicationCode = 0;
                break;
            case CodeLocation::ApplicationCode:
                LogAppend("Run Code at Application/OTA Code");
                LogAppend("Run Code at Application Code");
                m_bDeviceFound = 1;
                m_bApplicationCode = 1;
                break;
            case CodeLocation::NotProduct:
                break;
        }
        device.close();
        // With several products, the last one that opened sets result, VID and disk.
        // m_bDeviceFound stays 1 once any node has set it.
        result = identity->pid;
        m_wDeviceVID = identity->vid;
        m_ClassifiedDisk = std::move(disk);
    }
    // The interface list is released before the final line is logged.
    interfaces.reset();

    LogAppend(m_bDeviceFound ? "USB device found!" : "USB device not found!");
    return result;
}
