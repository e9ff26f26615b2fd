// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/port_view.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/terminal/port_hub.h"

namespace platform::terminal {

PortView::PortView(PortHub& hub, std::string port)
    : hub_(hub), port_(std::move(port)), eventFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    // The view is registered at once, but posts are dropped until setListener is called.
    hub_.addView(*this);
}

PortView::~PortView() {
    // The view leaves the hub before the descriptor closes, so no later post writes to a closed
    // descriptor.
    hub_.removeView(*this);
    if (eventFd_ >= 0) ::close(eventFd_);
}

void PortView::post(DeviceEvent event) {
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        if (!listener_) return;  // nobody watches yet: the change is not seen, as unshared
        // For a change from another thread, it is queued and the eventfd counter is raised, waking
        // a loop that polls eventFd(). The write's result is not checked.
        if (std::this_thread::get_id() != owner_) {
            pending_.push_back(event);
            std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(eventFd_, &one, sizeof one);
            return;
        }
        // The listener is copied and called outside the lock, so it can call back into this view
        // (a listing, for instance) without blocking on the non-recursive mutex.
        listener = listener_;
    }
    listener(event);
}

std::unique_ptr<DiskInterfaceSet> PortView::presentDiskInterfaces() {
    // The hub is called before this view's lock is taken. The hub's lock is then never requested
    // while the view mutex is held; the hub takes the two in the other order in post.
    auto disks = hub_.disksOn(port_);
    std::lock_guard lock(mutex_);
    // The old listing is replaced, so a plain open accepts only the paths of the latest listing.
    listed_.clear();
    for (std::size_t i = 0; disks->exists(i); ++i) {
        auto path = disks->interfacePath(i);
        auto parent = disks->parentDeviceId(i);
        // An entry without a path or a parent identifier is left out, so a plain open refuses it.
        if (path && parent) listed_[*path] = *parent;
    }
    return disks;
}

DeviceHandle PortView::open(const std::string& path) {
    ClassifiedDisk disk;
    {
        std::lock_guard lock(mutex_);
        auto listed = listed_.find(path);
        if (listed == listed_.end()) return {};
        // The parent identifier from the listing is passed as the classified disk, so the open is
        // checked against what this view listed under the path.
        disk.parentDeviceId = listed->second;
    }
    return hub_.openOn(port_, path, disk);
}

DeviceHandle PortView::openClassified(const std::string& path, const ClassifiedDisk& disk) {
    // The listing is not consulted here; the hub still requires the node to be indexed on this
    // port.
    return hub_.openOn(port_, path, disk);
}

void PortView::setListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
    // The thread that sets the listener becomes the owner, so posts made on it run at once.
    owner_ = std::this_thread::get_id();
}

void PortView::processEvents() {
    std::uint64_t count = 0;
    // A read resets the eventfd counter to zero. With EFD_NONBLOCK, it returns at once when
    // nothing was written, and its result is not checked.
    [[maybe_unused]] auto n = ::read(eventFd_, &count, sizeof count);
    std::deque<DeviceEvent> events;
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        // The queue is swapped out under the lock, and its events are delivered outside it, in the
        // order they were posted.
        events.swap(pending_);
        listener = listener_;
    }
    // Without a listener, the swapped-out events are dropped.
    if (!listener) return;
    for (DeviceEvent event : events) listener(event);
}

void PortView::setFailureListener(FailureListener listener) {
    std::lock_guard lock(mutex_);
    failures_ = std::move(listener);
}

void PortView::fail(const DeviceFailure& failure) {
    FailureListener listener;
    {
        std::lock_guard lock(mutex_);
        // The listener is copied and called outside the lock, as in post.
        listener = failures_;
    }
    if (listener) listener(failure);
}

}  // namespace platform::terminal
