// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/disk_identity.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>

#include "platform/linux/sysfs_reads.h"
#include "platform/linux/unique_fd.h"

namespace platform::linux_backend {

namespace {

constexpr std::string_view kScsiTypeDisk = "0";
constexpr std::string_view kDevicesRoot = "/sys/devices/";

bool isHexWord(std::string_view text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// The device's name: the last element of its path, with the '!' sysfs puts for '/' undone.
std::string sysnameOf(const std::string& syspath) {
    std::string name = syspath.substr(syspath.rfind('/') + 1);
    std::replace(name.begin(), name.end(), '!', '/');
    return name;
}

bool boundToMassStorage(const char* driver) {
    if (driver == nullptr) return false;
    std::string_view name(driver);
    return name == "usb-storage" || name == "uas";
}

const char* valueOrNull(const std::optional<std::string>& value) {
    return value ? value->c_str() : nullptr;
}

}  // namespace

DiskIdentityReader::SysfsDevice* DiskIdentityReader::device(const std::string& syspath) {
    auto found = devices_.find(syspath);
    if (found != devices_.end()) return found->second.get();
    std::unique_ptr<SysfsDevice> device;
    // Every device below /sys/devices has a uevent file; the folders between them have none.
    // A device of a bus or class also has its subsystem link, which is one call where reading
    // the uevent file is three: the link is looked at first, and the uevent file read only when
    // its type is asked for.
    auto subsystem = readSysfsLinkName(syspath + "/subsystem");
    if (subsystem || sysfsFileExists(syspath + "/uevent")) {
        device = std::make_unique<SysfsDevice>();
        device->syspath = syspath;
        device->subsystem = std::move(subsystem);
    }
    return devices_.emplace(syspath, std::move(device)).first->second.get();
}

const std::optional<std::string>& DiskIdentityReader::devtypeOf(SysfsDevice& device) {
    if (device.devtypeRead) return device.devtype;
    device.devtypeRead = true;
    // The folder is opened for the uevent file and, by the device's type, what discovery reads
    // of such a device, and closed again: a name looked up in it costs the kernel one step,
    // where a path below /sys costs one per element.
    UniqueFd folder(::open(device.syspath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A device that has just left: no type, nothing read.
    if (!folder.valid()) return device.devtype;
    if (auto uevent = readSysfsFileAt(folder.get(), "uevent")) {
        if (auto devtype = ueventValue(*uevent, "DEVTYPE")) device.devtype = std::string(*devtype);
    }
    if (device.subsystem == "scsi" && device.devtype == "scsi_device") {
        device.scsiType = readSysfsAttributeAt(folder.get(), "type");
    } else if (device.subsystem == "usb" && device.devtype == "usb_interface") {
        device.driver = readSysfsLinkNameAt(folder.get(), "driver");
    } else if (device.subsystem == "usb" && device.devtype == "usb_device") {
        device.idVendor = readSysfsAttributeAt(folder.get(), "idVendor");
        device.idProduct = readSysfsAttributeAt(folder.get(), "idProduct");
        device.serial = readSysfsAttributeAt(folder.get(), "serial");
    }
    return device.devtype;
}

DiskIdentityReader::SysfsDevice* DiskIdentityReader::parentOf(SysfsDevice& child) {
    if (child.parentLooked) return child.parent;
    SysfsDevice* parent = nullptr;
    std::string path = child.syspath;
    for (;;) {
        path.resize(path.rfind('/'));
        if (path.size() < kDevicesRoot.size()) break;
        parent = device(path);
        if (parent != nullptr) break;
    }
    child.parentLooked = true;
    child.parent = parent;
    return parent;
}

DiskIdentityReader::SysfsDevice* DiskIdentityReader::ancestor(SysfsDevice& child,
                                                              std::string_view subsystem,
                                                              std::string_view devtype) {
    for (SysfsDevice* up = parentOf(child); up != nullptr; up = parentOf(*up)) {
        // The type is read only of a device of the subsystem looked for: the SCSI hosts and
        // targets on the way to a USB device are passed by their subsystem alone.
        if (up->subsystem == subsystem && devtypeOf(*up) == devtype) return up;
    }
    return nullptr;
}

std::optional<std::string> DiskIdentityReader::compatibleIdOf(SysfsDevice& scsiGeneric) {
    SysfsDevice* scsiDevice = ancestor(scsiGeneric, "scsi", "scsi_device");
    if (scsiDevice == nullptr) return std::nullopt;
    SysfsDevice* usbInterface = ancestor(scsiGeneric, "usb", "usb_interface");
    return compatibleIdFromSysfs(valueOrNull(scsiDevice->scsiType), usbInterface != nullptr,
                                 usbInterface ? valueOrNull(usbInterface->driver) : nullptr);
}

std::optional<std::string> DiskIdentityReader::parentIdOf(SysfsDevice& scsiGeneric) {
    SysfsDevice* usbDevice = ancestor(scsiGeneric, "usb", "usb_device");
    if (usbDevice == nullptr) {
        // A disk on another bus (SATA, SAS, virtual). Its parent is named after the SCSI device
        // it belongs to; the name holds no "VID_" or "PID_", so it never reads as a product,
        // and, since its compatible identifier is not the USB storage one either, discovery
        // passes over it and goes on with the next disk.
        SysfsDevice* parent = parentOf(scsiGeneric);
        if (parent == nullptr) return std::nullopt;
        return "SCSI\\" + sysnameOf(parent->syspath);
    }
    std::string port = sysnameOf(usbDevice->syspath);
    return usbParentIdFromSysfs(valueOrNull(usbDevice->idVendor), valueOrNull(usbDevice->idProduct),
                                valueOrNull(usbDevice->serial), port.c_str());
}

std::optional<std::string_view> trimmedAttribute(const char* value) {
    if (value == nullptr) return std::nullopt;
    std::string_view text(value);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> compatibleIdFromSysfs(const char* scsiType, bool onUsbInterface,
                                                 const char* usbDriver) {
    auto type = trimmedAttribute(scsiType);
    if (!type) return std::nullopt;
    bool disk = *type == kScsiTypeDisk;
    if (onUsbInterface)
        return std::string(disk && boundToMassStorage(usbDriver) ? kUsbStorageDiskId : kUsbOtherId);
    return std::string(disk ? kScsiDiskId : kScsiOtherId);
}

std::optional<std::string> usbParentIdFromSysfs(const char* idVendor, const char* idProduct,
                                                const char* serial, const char* port) {
    auto vid = trimmedAttribute(idVendor);
    auto pid = trimmedAttribute(idProduct);
    if (!vid || !pid) return std::nullopt;
    // A device without a serial number is known by its port instead, as its instance identifier
    // then has to be unique some other way.
    auto number = trimmedAttribute(serial);
    std::string_view instance;
    if (number && !number->empty()) {
        instance = *number;
    } else if (port != nullptr) {
        instance = port;
    }
    return formatUsbParentId(*vid, *pid, instance);
}

std::optional<std::string> formatUsbParentId(std::string_view idVendor, std::string_view idProduct,
                                             std::string_view serial) {
    if (!isHexWord(idVendor) || !isHexWord(idProduct)) return std::nullopt;
    std::string id = "USB\\VID_";
    for (char c : idVendor) id += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    id += "&PID_";
    for (char c : idProduct) id += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    id += '\\';
    id += serial;
    return id;
}

std::optional<DiskIdentity> DiskIdentityReader::read(const std::string& syspath) {
    auto uevent = readSysfsFile(syspath + "/uevent");
    // A device that left between the scan and this read is no longer present.
    if (!uevent) return std::nullopt;
    SysfsDevice scsiGeneric;
    scsiGeneric.syspath = syspath;
    DiskIdentity identity;
    if (auto name = ueventValue(*uevent, "DEVNAME"); name && !name->empty()) {
        identity.interfacePath =
            name->front() == '/' ? std::string(*name) : "/dev/" + std::string(*name);
    }
    identity.compatibleId = compatibleIdOf(scsiGeneric);
    identity.hasParent = parentOf(scsiGeneric) != nullptr;
    if (identity.hasParent) identity.parentDeviceId = parentIdOf(scsiGeneric);
    if (SysfsDevice* usb = ancestor(scsiGeneric, "usb", "usb_device"))
        identity.port = sysnameOf(usb->syspath);
    return identity;
}

}  // namespace platform::linux_backend
