// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/port_hub.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal/copied_disk_set.h"
#include "platform/terminal/port_view.h"

namespace platform::terminal {

PortHub::PortHub(DeviceSystem& shared) : shared_(shared) {
    // The lock is taken before the listing and before the listeners are set. A change the backend
    // reports meanwhile, on another thread, then waits for a complete index; on this thread, the
    // recursive mutex lets it through.
    std::lock_guard lock(mutex_);
    indexListing();
    // The listeners capture this; the destructor clears them under the same lock.
    shared_.setChangeListener([this](const DeviceChange& change) { onChange(change); });
    shared_.setFailureListener([this](const DeviceFailure& failure) { onFailure(failure); });
}

PortHub::~PortHub() {
    std::lock_guard lock(mutex_);
    shared_.setChangeListener({});
    shared_.setFailureListener({});
}

void PortHub::onFailure(const DeviceFailure& failure) {
    std::vector<PortView*> views;
    {
        std::lock_guard lock(mutex_);
        // lastPortOfPath_ is used, not portOfPath_, because the failure may come after its disk
        // has left the index.
        auto port = lastPortOfPath_.find(failure.node);
        if (port != lastPortOfPath_.end()) {
            auto found = views_.find(port->second);
            if (found != views_.end()) views = found->second;
        }
    }
    // Views live as long as their port's dialog, which made the call: they are still there.
    for (PortView* view : views) view->fail(failure);
    // A node no port has held: the terminal still hears why.
    if (views.empty()) std::fprintf(stderr, "%s\n", failure.text.c_str());
}

void PortHub::indexListing() {
    // Rebuilds the current index from scratch. lastPortOfPath_ is not cleared, so the port of a
    // node that left is still known for its failures.
    disksByPort_.clear();
    portOfPath_.clear();
    auto set = shared_.presentDiskInterfaces();
    // A null listing leaves the index empty.
    if (!set) return;
    for (std::size_t i = 0; set->exists(i); ++i) {
        Disk disk{set->interfacePath(i), set->compatibleId(i), set->hasParent(i),
                  set->parentDeviceId(i), set->port(i)};
        // A disk without a port or a path cannot be indexed and is skipped.
        if (!disk.port || !disk.path) continue;
        // The port is copied before `disk` is moved into add.
        std::string port = *disk.port;
        add(port, std::move(disk));
    }
}

void PortHub::add(const std::string& port, Disk disk) {
    // Three maps stay in step: current node to port, last node to port, and port to disks. Only
    // remove and indexListing shrink the first and the last.
    portOfPath_[*disk.path] = port;
    lastPortOfPath_[*disk.path] = port;
    disksByPort_[port].push_back(std::move(disk));
}

std::optional<std::string> PortHub::remove(const std::string& path) {
    auto found = portOfPath_.find(path);
    if (found == portOfPath_.end()) return std::nullopt;
    std::string port = found->second;
    portOfPath_.erase(found);
    auto disks = disksByPort_.find(port);
    // add and remove keep portOfPath_ and disksByPort_ together, so the port found above has an
    // entry here.
    std::erase_if(disks->second, [&](const Disk& disk) { return disk.path == path; });
    // An emptied port is dropped, so ports() lists only ports that hold a disk.
    if (disks->second.empty()) disksByPort_.erase(disks);
    return port;
}

std::vector<std::string> PortHub::ports() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(disksByPort_.size());
    // std::map iterates in key order, so the ports come sorted by name.
    for (const auto& [port, disks] : disksByPort_) names.push_back(port);
    return names;
}

std::unique_ptr<DiskInterfaceSet> PortHub::disksOn(const std::string& port) {
    std::lock_guard lock(mutex_);
    auto disks = disksByPort_.find(port);
    // The disks are copied under the lock, so the caller can read them while the index keeps
    // changing.
    return std::make_unique<CopiedDiskSet>(disks == disksByPort_.end() ? std::vector<Disk>{}
                                                                       : disks->second);
}

DeviceHandle PortHub::openOn(const std::string& port, const std::string& path,
                             const ClassifiedDisk& disk) {
    std::lock_guard lock(mutex_);
    auto found = portOfPath_.find(path);
    // A node that is not indexed, or is indexed on another port (a disk that moved), gives an
    // empty handle without reaching the backend.
    if (found == portOfPath_.end() || found->second != port) return {};
    return shared_.openClassified(path, disk);
}

void PortHub::addView(PortView& view) {
    std::lock_guard lock(mutex_);
    // A port may have several views; each one hears that port's changes.
    views_[view.port()].push_back(&view);
}

void PortHub::removeView(PortView& view) {
    std::lock_guard lock(mutex_);
    auto views = views_.find(view.port());
    if (views == views_.end()) return;
    std::erase(views->second, &view);
    if (views->second.empty()) views_.erase(views);
}

std::unique_ptr<DiskInterfaceSet> PortHub::presentDiskInterfaces() {
    std::lock_guard lock(mutex_);
    std::vector<Disk> disks;
    // The disks of every port, concatenated in port-name order.
    for (const auto& [port, onPort] : disksByPort_)
        disks.insert(disks.end(), onPort.begin(), onPort.end());
    return std::make_unique<CopiedDiskSet>(std::move(disks));
}

DeviceHandle PortHub::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Unlike openOn, this does not check the index; it only takes the lock.
    return shared_.open(path);
}

DeviceHandle PortHub::openClassified(const std::string& path, const ClassifiedDisk& disk) {
    std::lock_guard lock(mutex_);
    return shared_.openClassified(path, disk);
}

void PortHub::setListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void PortHub::processEvents() {
    std::lock_guard lock(mutex_);
    shared_.processEvents();
}

void PortHub::post(const std::string& port, DeviceEvent event) {
    // Called from onChange with the lock held. A view on its owner's thread runs its listener
    // right here.
    auto views = views_.find(port);
    if (views == views_.end()) return;
    // A view may go while its own listener runs: post to a copy.
    std::vector<PortView*> targets = views->second;
    for (PortView* view : targets) view->post(event);
}

void PortHub::onChange(const DeviceChange& change) {
    std::lock_guard lock(mutex_);
    if (change.path.empty()) {
        // Which disk changed is not known: the platform's way, every view hears it.
        indexListing();
        std::vector<std::string> ports;
        // The ports are collected first, because a listener run by post may remove a view and
        // erase its entry from views_ during the loop.
        for (const auto& [port, views] : views_) ports.push_back(port);
        for (const std::string& port : ports) post(port, change.event);
    } else if (change.event == DeviceEvent::Removal) {
        // A removal for a node the index does not hold (one heard twice, for instance) reaches no
        // view.
        if (auto port = remove(change.path)) post(*port, DeviceEvent::Removal);
    } else {
        Disk disk{change.path, change.compatibleId, change.hasParent, change.parentDeviceId,
                  change.port};
        auto known = portOfPath_.find(change.path);
        bool repeated = false;
        if (known != portOfPath_.end()) {
            // at() cannot miss here, because the index keeps the port of every known path in
            // disksByPort_.
            const auto& onPort = disksByPort_.at(known->second);
            auto same = std::find_if(onPort.begin(), onPort.end(),
                                     [&](const Disk& d) { return d.path == disk.path; });
            // The change repeats the index only when the port and the disk's identity are all the
            // same, such as an arrival heard twice on the same port. Any difference is a different
            // disk on the same node.
            repeated = known->second == change.port && same->compatibleId == disk.compatibleId &&
                       same->hasParent == disk.hasParent &&
                       same->parentDeviceId == disk.parentDeviceId;
            // Another disk on a node the index still holds: the old one left unheard.
            if (!repeated) {
                auto port = remove(change.path);
                post(*port, DeviceEvent::Removal);
            }
        }
        // An arrival with no port is neither indexed nor posted to any view, though the whole-bus
        // listener still hears it.
        if (!repeated && change.port) {
            add(*change.port, std::move(disk));  // the port is the change's, not the moved disk's
            post(*change.port, DeviceEvent::Arrival);
        }
    }
    // The whole-bus listener hears every change, repeated ones included, after the views do.
    if (listener_) listener_(change.event);
}

}  // namespace platform::terminal
