// SPDX-License-Identifier: Apache-2.0
// The Linux backend's reading of sysfs: attribute values as a device or the kernel may give
// them (any bytes, trailing white space, missing) turned into compatible and parent
// identifiers, then discovery over the disks they describe. A parent identifier reads back as
// the vendor, product and serial it was made of; no disk off a USB mass-storage interface is
// ever taken for one; discovery opens no disk but the product's.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/quill_pcisp_dlg.h"
#include "device/usb_identity.h"
#include "fuzz/fuzz_dialog.h"
#include "fuzz/fuzz_input.h"
#include "platform/linux/disk_identity.h"
#include "platform/linux/disk_interface_snapshot.h"

namespace {

using platform::linux_backend::DiskIdentity;

// A sysfs value: present (any text) or missing.
struct Value {
    bool present;
    std::string text;
    const char* get() const { return present ? text.c_str() : nullptr; }
};

Value TakeValue(fuzzing::FuzzInput& input, bool present) {
    std::string text = input.word();
    return {present, std::move(text)};
}

void CheckTrim(const Value& value) {
    auto trimmed = platform::linux_backend::trimmedAttribute(value.get());
    if (trimmed.has_value() != value.present) __builtin_trap();
    if (!trimmed) return;
    if (value.text.compare(0, trimmed->size(), *trimmed) != 0) __builtin_trap();
    for (std::size_t i = trimmed->size(); i < value.text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(value.text[i]))) __builtin_trap();
}

// Four hexadecimal digits' value, as the parent identifier must carry it.
unsigned HexWord(std::string_view text) {
    return static_cast<unsigned>(std::strtoul(std::string(text).c_str(), nullptr, 16));
}

DiskIdentity ReadDisk(fuzzing::FuzzInput& input) {
    std::uint8_t flags = input.byte();
    std::uint8_t more = input.byte();
    Value node = TakeValue(input, flags & 0x01);
    Value type = TakeValue(input, flags & 0x04);
    Value driver = TakeValue(input, flags & 0x10);
    Value vendor = TakeValue(input, flags & 0x40);
    Value product = TakeValue(input, flags & 0x80);
    Value serial = TakeValue(input, more & 0x01);
    Value port = TakeValue(input, more & 0x02);
    Value parentName = TakeValue(input, more & 0x04);
    const bool hasParent = flags & 0x02;
    const bool onUsbInterface = flags & 0x08;
    const bool onUsbDevice = flags & 0x20;
    for (const Value* v : {&type, &driver, &vendor, &product, &serial}) CheckTrim(*v);

    DiskIdentity disk;
    if (node.present) disk.interfacePath = node.text;
    disk.compatibleId =
        platform::linux_backend::compatibleIdFromSysfs(type.get(), onUsbInterface, driver.get());
    if (disk.compatibleId.has_value() != type.present) __builtin_trap();
    if (disk.compatibleId && IsUsbStorageDisk(*disk.compatibleId) && !onUsbInterface)
        __builtin_trap();
    disk.hasParent = hasParent;
    if (!hasParent) return disk;
    if (!onUsbDevice) {
        if (parentName.present) disk.parentDeviceId = "SCSI\\" + parentName.text;
        return disk;
    }
    disk.parentDeviceId = platform::linux_backend::usbParentIdFromSysfs(vendor.get(), product.get(),
                                                                        serial.get(), port.get());
    if (disk.parentDeviceId) {
        // It reads back as what it was made of.
        auto parsed = ParseParentDeviceId(*disk.parentDeviceId);
        if (!parsed) __builtin_trap();
        auto vid = platform::linux_backend::trimmedAttribute(vendor.get());
        auto pid = platform::linux_backend::trimmedAttribute(product.get());
        if (parsed->vid != HexWord(*vid) || parsed->pid != HexWord(*pid)) __builtin_trap();
        auto number = platform::linux_backend::trimmedAttribute(serial.get());
        std::string instance = number && !number->empty() ? std::string(*number)
                               : port.present             ? port.text
                                                          : std::string();
        if (parsed->serial != instance) __builtin_trap();
    }
    return disk;
}

// The disks of the snapshot; opening one gives a device that answers nothing.
class SnapshotSystem final : public platform::DeviceSystem {
  public:
    SnapshotSystem(std::vector<DiskIdentity> disks, bool opens)
        : disks_(std::move(disks)), opens_(opens) {}

    std::vector<std::string> opened;

    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override {
        return std::make_unique<platform::linux_backend::DiskInterfaceSnapshot>(disks_);
    }
    platform::DeviceHandle open(const std::string& path) override {
        opened.push_back(path);
        if (!opens_) return {};
        return platform::DeviceHandle(std::make_unique<Silent>());
    }
    void setListener(Listener) override {}

    // True when some disk at this path is a USB mass-storage disk whose parent identifier
    // names a code location of the product.
    bool isProduct(const std::string& path) const {
        for (const auto& disk : disks_) {
            if (disk.interfacePath != path || !disk.compatibleId || !disk.parentDeviceId) continue;
            auto parent = ParseParentDeviceId(*disk.parentDeviceId);
            if (IsUsbStorageDisk(*disk.compatibleId) && parent &&
                ClassifyCodeLocation(parent->vid, parent->pid, parent->serial) !=
                    CodeLocation::NotProduct)
                return true;
        }
        return false;
    }

  private:
    struct Silent final : platform::DeviceConnection {
        bool passThrough(platform::PassThroughRequest&) override { return false; }
    };
    std::vector<DiskIdentity> disks_;
    bool opens_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput input(data, size);
    bool opens = input.byte() & 1;
    std::vector<DiskIdentity> disks;
    for (int n = 0; n < 4 && !input.empty(); ++n) disks.push_back(ReadDisk(input));

    platform::headless::HeadlessWindowSystem windows;
    SnapshotSystem devices(std::move(disks), opens);
    fuzzing::NoResources resources;
    platform::Platform platform{windows, devices, resources};
    CQuillPCISPDlg dlg(platform);
    windows.open(dlg);
    for (const auto& path : devices.opened)
        if (Utf16Length(path) > 254 || !devices.isProduct(path)) __builtin_trap();
    return 0;
}
