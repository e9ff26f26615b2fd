// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::linux_backend {

// What discovery reads of one SCSI generic device, each value on its own; an empty value is a
// read that failed.
struct DiskIdentity {
    std::optional<std::string> interfacePath;  // the /dev/sgN node
    std::optional<std::string> compatibleId;
    bool hasParent = false;
    std::optional<std::string> parentDeviceId;
    std::optional<std::string> port;  // the usb_device's name, such as 1-1.2
};

inline constexpr std::string_view kUsbStorageDiskId = "USBSTOR\\Disk";
inline constexpr std::string_view kUsbOtherId = "USB\\Other";
inline constexpr std::string_view kScsiDiskId = "SCSI\\Disk";
inline constexpr std::string_view kScsiOtherId = "SCSI\\Other";

// Reads the identities of scsi_generic devices from sysfs, with the same parent walks and
// attribute reads as libudev but without creating a libudev device for every parent: each
// folder is read once per reader, so the devices of one pass share what was read of their
// common hubs and controllers.
class DiskIdentityReader {
  public:
    // The identity of the scsi_generic device at `syspath` (/sys/devices/...); nothing when
    // the device is gone.
    std::optional<DiskIdentity> read(const std::string& syspath);

  private:
    // What was read of one device; each value is read when first needed, once per reader.
    struct SysfsDevice {
        std::string syspath;
        std::optional<std::string> subsystem;
        bool parentLooked = false;
        SysfsDevice* parent = nullptr;
        // Read with the type: a SCSI device's type attribute, a USB interface's driver, a USB
        // device's idVendor, idProduct and serial. The LUNs of one USB disk share the last two.
        bool devtypeRead = false;
        std::optional<std::string> devtype;
        std::optional<std::string> scsiType;
        std::optional<std::string> driver;
        std::optional<std::string> idVendor, idProduct, serial;
    };

    // The device at `syspath`; null when the folder is no device (it has no uevent file).
    SysfsDevice* device(const std::string& syspath);
    const std::optional<std::string>& devtypeOf(SysfsDevice& device);
    SysfsDevice* parentOf(SysfsDevice& child);
    SysfsDevice* ancestor(SysfsDevice& child, std::string_view subsystem, std::string_view devtype);
    std::optional<std::string> compatibleIdOf(SysfsDevice& scsiGeneric);
    std::optional<std::string> parentIdOf(SysfsDevice& scsiGeneric);

    std::unordered_map<std::string, std::unique_ptr<SysfsDevice>> devices_;
};

// The pure part of reading an identity: libudev's values in, discovery's strings out. A null
// pointer is a value sysfs does not have. Trailing white space of an attribute is dropped.
std::optional<std::string_view> trimmedAttribute(const char* value);
// From the SCSI device's type attribute, whether the device sits below a USB interface and the
// driver bound to that interface; empty without a type.
std::optional<std::string> compatibleIdFromSysfs(const char* scsiType, bool onUsbInterface,
                                                 const char* usbDriver);
// From the USB device's idVendor, idProduct and serial attributes and its sysfs name (its
// port), which stands in for a missing or blank serial.
std::optional<std::string> usbParentIdFromSysfs(const char* idVendor, const char* idProduct,
                                                const char* serial, const char* port);

// USB\VID_vvvv&PID_pppp\serial with uppercase digits, from the idVendor and idProduct
// attributes as sysfs gives them (four hexadecimal digits, lowercase). Empty when either is
// not four hexadecimal digits.
std::optional<std::string> formatUsbParentId(std::string_view idVendor, std::string_view idProduct,
                                             std::string_view serial);

}  // namespace platform::linux_backend
