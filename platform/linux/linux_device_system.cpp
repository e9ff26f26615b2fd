// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/linux_device_system.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/disk_identity.h"
#include "platform/linux/disk_interface_snapshot.h"
#include "platform/linux/hotplug_monitor.h"
#include "platform/linux/node_check.h"
#include "platform/linux/open_failure.h"
#include "platform/linux/product_lock.h"
#include "platform/linux/sg_connection.h"

namespace platform::linux_backend {

namespace {

// O_EXCL on an sg node asks for sole use. Without O_NONBLOCK the open would wait for as long
// as another program holds the node; with it the open fails at once with EBUSY, as an
// exclusive open that is refused should. SG_IO waits for its request whatever this flag says;
// it is cleared after the open all the same, so that the descriptor behaves as a plain
// blocking one.
constexpr int kOpenFlags = O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC;

int openWithSystemCall(const char* path, int flags) {
    return ::open(path, flags);
}

int statWithSystemCall(int fd, struct stat* status) {
    return ::fstat(fd, status);
}

void writeToStandardError(const DeviceFailure& failure) {
    std::fprintf(stderr, "%s\n", failure.text.c_str());
}

DeviceFailure OpenFailure(const std::string& path, FailureKind kind, std::string text) {
    DeviceFailure failure;
    failure.node = path;
    failure.kind = kind;
    failure.text = std::move(text);
    return failure;
}

}  // namespace

LinuxDeviceSystem::LinuxDeviceSystem(LinuxDeviceSystemOptions options)
    : options_(std::move(options)),
      udev_(udev_new()),
      locks_(std::make_unique<PortLocks>(options_.lockDirectory)) {
    if (!options_.openNode) options_.openNode = openWithSystemCall;
    if (!options_.statNode) options_.statNode = statWithSystemCall;
    if (!options_.diagnostics) options_.diagnostics = writeToStandardError;
    EventSource source = ::access(options_.udevControlPath.c_str(), F_OK) == 0
                             ? EventSource::Udev
                             : EventSource::Kernel;
    if (source == EventSource::Udev) readiness_ = UdevReadiness(options_.udevDatabasePath);
    if (!options_.monitorEvents) return;
    monitor_ = HotplugMonitor::create(udev_.get(), source);
    if (!monitor_)
        options_.diagnostics(
            OpenFailure({}, FailureKind::Other, "quill-pcisp: cannot listen for device arrivals"));
}

LinuxDeviceSystem::~LinuxDeviceSystem() = default;

std::unique_ptr<DiskInterfaceSet> LinuxDeviceSystem::presentDiskInterfaces() {
    auto snapshot = snapshotDiskInterfaces(udev_.get(), identities_, readiness_);
    // A listing that failed tells nothing new: what the last one found stays, and every open
    // still checks the node against it.
    if (!snapshot) return nullptr;
    listed_.clear();
    listedPorts_.clear();
    for (const DiskIdentity& disk : snapshot->disks()) {
        if (disk.interfacePath && disk.parentDeviceId)
            listed_[*disk.interfacePath] = *disk.parentDeviceId;
        if (disk.interfacePath && disk.port) listedPorts_[*disk.interfacePath] = *disk.port;
    }
    return snapshot;
}

DeviceHandle LinuxDeviceSystem::open(const std::string& path) {
    auto listed = listed_.find(path);
    auto port = listedPorts_.find(path);
    return openChecked(path, listed == listed_.end() ? std::nullopt : std::optional(listed->second),
                       port == listedPorts_.end() ? std::nullopt : std::optional(port->second));
}

DeviceHandle LinuxDeviceSystem::openClassified(const std::string& path,
                                               const ClassifiedDisk& disk) {
    return openChecked(path, disk.parentDeviceId, disk.port);
}

DeviceHandle LinuxDeviceSystem::openChecked(const std::string& path,
                                            const std::optional<std::string>& expected,
                                            const std::optional<std::string>& port) {
    std::shared_ptr<PortLock> lock;
    if (port) {
        PortLocks::Taken taken = locks_->take(*port);
        if (taken.refused) {
            options_.diagnostics(
                OpenFailure(path, FailureKind::Busy, describeHeldProduct(path, *port, taken)));
            return {};
        }
        lock = std::move(taken.lock);
    }
    UniqueFd fd(options_.openNode(path.c_str(), kOpenFlags));
    if (!fd.valid()) {
        int error = errno;
        options_.diagnostics(
            OpenFailure(path, openFailureKind(error), describeOpenFailure(path, error)));
        return {};
    }
    struct stat node {};
    if (options_.statNode(fd.get(), &node) != 0) {
        int error = errno;
        options_.diagnostics(
            OpenFailure(path, openFailureKind(error), describeOpenFailure(path, error)));
        return {};
    }
    NodeCheck check = checkNode(udev_.get(), node.st_mode, node.st_rdev, expected);
    if (check != NodeCheck::Same) {
        options_.diagnostics(
            OpenFailure(path, refusedNodeKind(check), describeRefusedNode(path, check)));
        return {};
    }
    int status = ::fcntl(fd.get(), F_GETFL);
    if (status >= 0) ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    auto connection = std::make_unique<SgConnection>(std::move(fd), path, options_.diagnostics);
    return DeviceHandle(std::make_unique<LockedConnection>(std::move(connection), std::move(lock)));
}

NodeAccess LinuxDeviceSystem::nodeAccess(const std::string& path) {
    if (::access(path.c_str(), R_OK | W_OK) == 0) return NodeAccess::Granted;
    return errno == EACCES || errno == EPERM ? NodeAccess::Denied : NodeAccess::Unknown;
}

void LinuxDeviceSystem::setFailureListener(FailureListener listener) {
    options_.diagnostics = listener ? std::move(listener) : writeToStandardError;
}

int LinuxDeviceSystem::eventFd() const {
    return monitor_ ? monitor_->fd() : -1;
}

void LinuxDeviceSystem::processEvents() {
    if (!monitor_) return;
    // Whatever happened to a node, what the listings read of it is read again.
    auto forget = [this](std::string_view name) { identities_.forget(name); };
    if (!changeListener_) {
        monitor_->drain(listener_, forget);
        return;
    }
    monitor_->drainChanges(
        [&](DeviceEvent event, const std::string& node, const std::string& syspath) {
            DeviceChange change;
            change.event = event;
            change.path = node;
            if (event == DeviceEvent::Arrival && !syspath.empty()) {
                // A reader of its own: a device that left since an earlier event of this batch
                // must not lend its values to one that came in its place.
                if (auto disk = DiskIdentityReader().read(syspath)) {
                    change.compatibleId = disk->compatibleId;
                    change.hasParent = disk->hasParent;
                    change.parentDeviceId = disk->parentDeviceId;
                    change.port = disk->port;
                }
            }
            changeListener_(change);
        },
        forget);
}

}  // namespace platform::linux_backend
