// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/bound_port.h"

#include <optional>
#include <vector>

#include "platform/terminal/copied_disk_set.h"

namespace platform::terminal {

BoundPort::BoundPort(DeviceSystem& shared, std::string port)
    : shared_(shared), port_(std::move(port)) {}

BoundPort::~BoundPort() {
    // The shared listener captures this, so it is cleared before the binding goes away; left alone
    // when this binding never set one.
    if (listener_) shared_.setChangeListener({});
}

std::unique_ptr<DiskInterfaceSet> BoundPort::presentDiskInterfaces() {
    // No shared listing gives no listing.
    auto all = shared_.presentDiskInterfaces();
    if (!all) return nullptr;
    std::vector<CopiedDisk> disks;
    // Rebuilt from each listing, so a path that left the port can no longer be opened.
    onPort_.clear();
    for (std::size_t i = 0; all->exists(i); ++i) {
        // Where a disk is, is read first: nothing else is read of the disks of other ports.
        if (all->port(i) != port_) continue;
        CopiedDisk disk{all->interfacePath(i), all->compatibleId(i), all->hasParent(i),
                        all->parentDeviceId(i), port_};
        // Only a disk with both a path and a parent identifier becomes openable.
        if (disk.path && disk.parentDeviceId) onPort_[*disk.path] = *disk.parentDeviceId;
        disks.push_back(std::move(disk));
    }
    return std::make_unique<CopiedDiskSet>(std::move(disks));
}

DeviceHandle BoundPort::open(const std::string& path) {
    auto found = onPort_.find(path);
    if (found == onPort_.end()) return {};
    // Opened with the parent identifier remembered for the path and this port.
    return shared_.openClassified(path, {found->second, port_});
}

DeviceHandle BoundPort::openClassified(const std::string& path, const ClassifiedDisk& disk) {
    // A disk that names no port passes on its path alone.
    if (onPort_.count(path) == 0 || (disk.port && *disk.port != port_)) return {};
    return shared_.openClassified(path, disk);
}

void BoundPort::setListener(Listener listener) {
    // An empty listener clears both this binding's listener and the shared one.
    if (!listener) return setChangeListener({});
    setChangeListener(
        [listener = std::move(listener)](const DeviceChange& change) { listener(change.event); });
}

void BoundPort::setChangeListener(ChangeListener listener) {
    listener_ = std::move(listener);
    if (!listener_) {
        shared_.setChangeListener({});
        return;
    }
    shared_.setChangeListener([this](const DeviceChange& change) { onChange(change); });
}

void BoundPort::setFailureListener(FailureListener listener) {
    shared_.setFailureListener(std::move(listener));
}

void BoundPort::onChange(const DeviceChange& change) {
    if (!listener_) return;
    // A change without a path is passed on whatever its port.
    if (change.path.empty()) return listener_(change);  // which disk changed is not known
    if (change.event == DeviceEvent::Arrival) {
        // An arrival without a port is dropped as well. One without a parent identifier is passed
        // on but not made openable until the next listing.
        if (change.port != port_) return;
        if (change.parentDeviceId) onPort_[change.path] = *change.parentDeviceId;
        return listener_(change);
    }
    // A removal is judged by its port when it has one, else by the paths last seen here, and the
    // path stops being openable.
    bool ours = change.port ? *change.port == port_ : onPort_.count(change.path) != 0;
    if (!ours) return;
    onPort_.erase(change.path);
    listener_(change);
}

}  // namespace platform::terminal
