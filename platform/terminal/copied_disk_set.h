// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/device_system.h"

namespace platform::terminal {

// What discovery reads of one disk, copied out of a listing.
struct CopiedDisk {
    std::optional<std::string> path;
    std::optional<std::string> compatibleId;
    bool hasParent = false;
    std::optional<std::string> parentDeviceId;
    std::optional<std::string> port;
};

// A listing made of copied disks: what a view of some of a shared system's disks hands out.
class CopiedDiskSet final : public DiskInterfaceSet {
  public:
    explicit CopiedDiskSet(std::vector<CopiedDisk> disks) : disks_(std::move(disks)) {}

    bool exists(std::size_t index) const override { return index < disks_.size(); }
    std::optional<std::string> interfacePath(std::size_t index) const override {
        return disks_.at(index).path;
    }
    std::optional<std::string> compatibleId(std::size_t index) const override {
        return disks_.at(index).compatibleId;
    }
    bool hasParent(std::size_t index) const override { return disks_.at(index).hasParent; }
    std::optional<std::string> parentDeviceId(std::size_t index) const override {
        return disks_.at(index).parentDeviceId;
    }
    std::optional<std::string> port(std::size_t index) const override {
        return disks_.at(index).port;
    }

  private:
    std::vector<CopiedDisk> disks_;
};

}  // namespace platform::terminal
