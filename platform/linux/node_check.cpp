// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/node_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/linux/disk_identity.h"
#include "platform/linux/sysfs_reads.h"
#include "platform/linux/unique_fd.h"

namespace platform::linux_backend {

namespace {

constexpr std::string_view kCharDevices = "/sys/dev/char";

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// A USB device's name: "usbN" for a root hub, "B-P" or "B-P.P..." (bus, then the port on each
// hub on the way). Interfaces add ":C.I", ports "-portN"; neither is a USB device's name.
bool isUsbDeviceName(std::string_view name) {
    if (name.starts_with("usb")) return allDigits(name.substr(3));
    auto dash = name.find('-');
    if (dash == std::string_view::npos || !allDigits(name.substr(0, dash))) return false;
    name.remove_prefix(dash + 1);
    for (;;) {
        auto dot = name.find('.');
        if (!allDigits(name.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        name.remove_prefix(dot + 1);
    }
}

// The nearest folder above the device at `syspath` that is named as a USB device; empty when
// there is none.
std::string_view usbDeviceAbove(std::string_view syspath) {
    for (auto slash = syspath.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = syspath.rfind('/')) {
        syspath = syspath.substr(0, slash);
        if (isUsbDeviceName(syspath.substr(syspath.rfind('/') + 1))) return syspath;
    }
    return {};
}

// The parent identifier as discovery reads it, by walking up from the device and reading the
// type of every device on the way: what a disk that does not hang on a USB device needs.
NodeCheck compareWithWalk(const std::string& syspath, const std::string& listed) {
    auto identity = DiskIdentityReader().read(syspath);
    if (!identity) return NodeCheck::Gone;
    return identity->parentDeviceId == listed ? NodeCheck::Same : NodeCheck::OtherDevice;
}

}  // namespace

NodeCheck checkNode(udev* context, mode_t mode, dev_t number,
                    const std::optional<std::string>& listed) {
    if (!listed) return NodeCheck::NotListed;
    if (!S_ISCHR(mode)) return NodeCheck::NotADevice;
    // Without a udev context the backend hears of no device, and has found none.
    if (context == nullptr) return NodeCheck::Gone;
    // The kernel links each device number to its device's folder: one call finds the device,
    // where looking it up through libudev reads and enumerates much more.
    auto target = readSysfsLink(std::string(kCharDevices) + "/" + std::to_string(major(number)) +
                                ":" + std::to_string(minor(number)));
    if (!target) return NodeCheck::Gone;
    const std::string syspath = linkedPath(kCharDevices, *target);
    auto subsystem = readSysfsLinkName(syspath + "/subsystem");
    if (!subsystem) return NodeCheck::Gone;
    if (*subsystem != "scsi_generic") return NodeCheck::OtherDevice;

    // A USB disk's parent identifier comes from the USB device above it, whose folder is known
    // by its name; its vendor, product and serial are read by name in that folder.
    std::string_view usb = usbDeviceAbove(syspath);
    if (usb.empty()) return compareWithWalk(syspath, *listed);
    UniqueFd folder(::open(std::string(usb).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return NodeCheck::Gone;
    if (readSysfsLinkNameAt(folder.get(), "subsystem") != "usb")
        return compareWithWalk(syspath, *listed);
    auto idVendor = readSysfsAttributeAt(folder.get(), "idVendor");
    auto idProduct = readSysfsAttributeAt(folder.get(), "idProduct");
    auto serial = readSysfsAttributeAt(folder.get(), "serial");
    const std::string port(usb.substr(usb.rfind('/') + 1));
    auto parentId = usbParentIdFromSysfs(idVendor ? idVendor->c_str() : nullptr,
                                         idProduct ? idProduct->c_str() : nullptr,
                                         serial ? serial->c_str() : nullptr, port.c_str());
    return parentId == listed ? NodeCheck::Same : NodeCheck::OtherDevice;
}

}  // namespace platform::linux_backend
