// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/disk_interface_snapshot.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/linux/sysfs_reads.h"
#include "platform/linux/unique_fd.h"

namespace platform::linux_backend {

namespace {

constexpr std::string_view kScsiGenericClass = "/sys/class/scsi_generic";

// A disk whose every value was read: what was read of it holds for as long as its node does.
bool complete(const DiskIdentity& disk) {
    return disk.interfacePath && disk.compatibleId && disk.hasParent && disk.parentDeviceId;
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

void DiskIdentityCache::forget(std::string_view node) {
    if (auto found = nodes_.find(std::string(node)); found != nodes_.end()) nodes_.erase(found);
}

std::unique_ptr<DiskInterfaceSnapshot> snapshotDiskInterfaces(udev* context,
                                                              DiskIdentityCache& cache,
                                                              const UdevReadiness& readiness) {
    if (context == nullptr) return nullptr;
    // The class folder lists every scsi_generic device as a link to its folder below
    // /sys/devices. The link is made with the device and goes with it, and sysfs does not hand
    // its inode number out again while the kernel runs: a node whose link has the number and
    // the target it had at the last pass is the same device, and what was read of it still
    // holds. (The target alone is not enough: a disk plugged in again where it was can get
    // the same path.) So a pass over unchanged disks reads the folder and one link per disk.
    UniqueFd folder(::open(kScsiGenericClass.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        // No such class folder: no SCSI generic device has been made yet.
        if (errno == ENOENT) {
            cache.nodes_.clear();
            return std::make_unique<DiskInterfaceSnapshot>(std::vector<DiskIdentity>{});
        }
        return nullptr;
    }
    struct Listed {
        std::string name;
        ino_t link;
    };
    std::vector<Listed> listed;
    for (;;) {
        ssize_t n = ::getdents64(folder.get(), cache.entries_.data(), cache.entries_.size());
        if (n < 0) return nullptr;
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(cache.entries_.data() + at);
            at += entry->d_reclen;
            if (entry->d_name[0] == '.') continue;
            listed.push_back({entry->d_name, entry->d_ino});
        }
    }

    std::unordered_map<std::string, DiskIdentityCache::Node> nodes;
    std::vector<std::pair<std::string, DiskIdentity>> disks;
    DiskIdentityReader reader;
    for (Listed& node : listed) {
        auto target = readSysfsLinkAt(folder.get(), node.name.c_str());
        if (!target) continue;
        auto known = cache.nodes_.find(node.name);
        if (known != cache.nodes_.end() && known->second.link == node.link &&
            known->second.target == *target) {
            disks.emplace_back(known->second.syspath, known->second.identity);
            nodes.emplace(std::move(node.name), std::move(known->second));
            continue;
        }
        std::string syspath = linkedPath(kScsiGenericClass, *target);
        // Not there yet: udev has yet to give the node its permissions. Its event, or a later
        // pass, finds it set up.
        if (!readiness.ready(syspath)) continue;
        // A device that left between the scan and this read is no longer present.
        auto identity = reader.read(syspath);
        if (!identity) continue;
        if (complete(*identity))
            nodes.emplace(std::move(node.name),
                          DiskIdentityCache::Node{node.link, *target, syspath, *identity});
        disks.emplace_back(std::move(syspath), std::move(*identity));
    }
    cache.nodes_ = std::move(nodes);

    // In libudev's order: by path, one element at a time, so that a parent comes before its
    // children and "1-2" before "1-2.1".
    std::sort(disks.begin(), disks.end(),
              [](const auto& a, const auto& b) { return compareSyspaths(a.first, b.first) < 0; });
    std::vector<DiskIdentity> identities;
    identities.reserve(disks.size());
    for (auto& disk : disks) identities.push_back(std::move(disk.second));
    return std::make_unique<DiskInterfaceSnapshot>(std::move(identities));
}

std::unique_ptr<DiskInterfaceSnapshot> snapshotDiskInterfaces(udev* context) {
    DiskIdentityCache cache;
    return snapshotDiskInterfaces(context, cache);
}

}  // namespace platform::linux_backend
