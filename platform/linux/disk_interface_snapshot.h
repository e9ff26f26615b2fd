// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/device_system.h"
#include "platform/linux/disk_identity.h"

struct udev;

namespace platform::linux_backend {

// The SCSI generic devices present when it was taken, each with what discovery reads of it.
class DiskInterfaceSnapshot final : public DiskInterfaceSet {
  public:
    explicit DiskInterfaceSnapshot(std::vector<DiskIdentity> disks) : disks_(std::move(disks)) {}

    bool exists(std::size_t index) const override { return index < disks_.size(); }
    std::optional<std::string> interfacePath(std::size_t index) const override;
    std::optional<std::string> compatibleId(std::size_t index) const override;
    bool hasParent(std::size_t index) const override;
    std::optional<std::string> parentDeviceId(std::size_t index) const override;
    std::optional<std::string> port(std::size_t index) const override;

    const std::vector<DiskIdentity>& disks() const { return disks_; }

  private:
    const DiskIdentity* at(std::size_t index) const;

    std::vector<DiskIdentity> disks_;
};

// Lists the scsi_generic devices in sysfs order, as libudev enumerates them, reading sysfs
// directly. Null when the list cannot be read or the backend has no udev context (it has none
// when libudev could not start, and then hears of no device either).
std::unique_ptr<DiskInterfaceSnapshot> snapshotDiskInterfaces(udev* context);

// libudev's order of device paths: element by element, a path before the paths below it.
// Negative, zero or positive as `a` comes before, with or after `b`.
int compareSyspaths(std::string_view a, std::string_view b);

}  // namespace platform::linux_backend
