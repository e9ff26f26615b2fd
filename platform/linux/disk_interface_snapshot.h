// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/device_system.h"
#include "platform/linux/disk_identity.h"
#include "platform/linux/udev_readiness.h"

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

// What the passes of discovery read of each SCSI generic node, kept from one pass to the next
// for as long as the node is the same device.
class DiskIdentityCache {
  public:
    // Drops what was read of the node (its name, such as "sg3"): its device changed.
    void forget(std::string_view node);
    std::size_t size() const { return nodes_.size(); }

  private:
    friend std::unique_ptr<DiskInterfaceSnapshot> snapshotDiskInterfaces(udev*, DiskIdentityCache&,
                                                                         const UdevReadiness&);
    struct Node {
        ino_t link;          // the inode number of the node's link in the class folder
        std::string target;  // and what the link points to
        std::string syspath;
        DiskIdentity identity;
    };
    std::unordered_map<std::string, Node> nodes_;
    // Where the class folder's entries are read, kept so that a pass allocates nothing.
    std::vector<char> entries_ = std::vector<char>(32768);
};

// Lists the scsi_generic devices in sysfs order, as libudev enumerates them, reading sysfs
// directly. Null when the list cannot be read or the backend has no udev context (it has none
// when libudev could not start, and then hears of no device either). With a cache, a node
// already read as the same device is not read again. A node udev has not finished setting up
// is left out (and not kept in the cache) until it has.
std::unique_ptr<DiskInterfaceSnapshot> snapshotDiskInterfaces(
    udev* context, DiskIdentityCache& cache, const UdevReadiness& readiness = UdevReadiness());
std::unique_ptr<DiskInterfaceSnapshot> snapshotDiskInterfaces(udev* context);

// libudev's order of device paths: element by element, a path before the paths below it.
// Negative, zero or positive as `a` comes before, with or after `b`.
int compareSyspaths(std::string_view a, std::string_view b);

}  // namespace platform::linux_backend
