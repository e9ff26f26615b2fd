// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/disk_interface_snapshot.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/sysfs_reads.h"

namespace platform::linux_backend {

namespace {

constexpr std::string_view kScsiGenericClass = "/sys/class/scsi_generic";

// The path a link in `folder` points to: its target, relative to the folder unless absolute,
// with "." and ".." elements resolved by name, as the kernel writes them.
std::string linkedPath(std::string_view folder, std::string_view target) {
    std::string path(target.empty() || target.front() != '/' ? folder : std::string_view());
    while (!target.empty()) {
        std::string_view element = target.substr(0, target.find('/'));
        target.remove_prefix(std::min(target.size(), element.size() + 1));
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            path.resize(path.empty() ? 0 : path.rfind('/'));
            continue;
        }
        path += '/';
        path += element;
    }
    return path;
}

}  // namespace

const DiskIdentity* DiskInterfaceSnapshot::at(std::size_t index) const {
    return index < disks_.size() ? &disks_[index] : nullptr;
}

std::optional<std::string> DiskInterfaceSnapshot::interfacePath(std::size_t index) const {
    const DiskIdentity* disk = at(index);
    return disk ? disk->interfacePath : std::nullopt;
}

std::optional<std::string> DiskInterfaceSnapshot::compatibleId(std::size_t index) const {
    const DiskIdentity* disk = at(index);
    return disk ? disk->compatibleId : std::nullopt;
}

bool DiskInterfaceSnapshot::hasParent(std::size_t index) const {
    const DiskIdentity* disk = at(index);
    return disk != nullptr && disk->hasParent;
}

std::optional<std::string> DiskInterfaceSnapshot::parentDeviceId(std::size_t index) const {
    const DiskIdentity* disk = at(index);
    return disk ? disk->parentDeviceId : std::nullopt;
}

std::optional<std::string> DiskInterfaceSnapshot::port(std::size_t index) const {
    const DiskIdentity* disk = at(index);
    return disk ? disk->port : std::nullopt;
}

int compareSyspaths(std::string_view a, std::string_view b) {
    auto next = [](std::string_view& path) {
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        std::string_view element = path.substr(0, path.find('/'));
        path.remove_prefix(element.size());
        return element;
    };
    for (;;) {
        std::string_view x = next(a), y = next(b);
        // A path comes before the paths below it.
        if (x.empty() || y.empty())
            return static_cast<int>(!x.empty()) - static_cast<int>(!y.empty());
        if (int order = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size())); order != 0)
            return order;
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    }
}

std::unique_ptr<DiskInterfaceSnapshot> snapshotDiskInterfaces(udev* context) {
    if (context == nullptr) return nullptr;
    // The class folder lists every scsi_generic device as a link to its folder below
    // /sys/devices. libudev would build a device for each of them, resolving its path one
    // element at a time; reading the link is enough here.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(kScsiGenericClass.data()), ::closedir);
    if (!folder) {
        // No such class folder: no SCSI generic device has been made yet.
        if (errno == ENOENT)
            return std::make_unique<DiskInterfaceSnapshot>(std::vector<DiskIdentity>{});
        return nullptr;
    }
    std::vector<std::string> syspaths;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (entry->d_name[0] == '.') continue;
        auto target = readSysfsLink(std::string(kScsiGenericClass) + "/" + entry->d_name);
        if (!target) continue;
        syspaths.push_back(linkedPath(kScsiGenericClass, *target));
    }
    // In libudev's order: by path, one element at a time, so that a parent comes before its
    // children and "1-2" before "1-2.1".
    std::sort(syspaths.begin(), syspaths.end(),
              [](const std::string& a, const std::string& b) { return compareSyspaths(a, b) < 0; });
    std::vector<DiskIdentity> disks;
    DiskIdentityReader reader;
    for (const auto& syspath : syspaths) {
        // A device that left between the scan and this read is no longer present.
        if (auto identity = reader.read(syspath)) disks.push_back(std::move(*identity));
    }
    return std::make_unique<DiskInterfaceSnapshot>(std::move(disks));
}

}  // namespace platform::linux_backend
