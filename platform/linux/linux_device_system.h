// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/device_system.h"
#include "platform/linux/disk_interface_snapshot.h"
#include "platform/linux/udev_handles.h"
#include "platform/linux/udev_readiness.h"

namespace platform::linux_backend {

class HotplugMonitor;
class PortLocks;

struct LinuxDeviceSystemOptions {
    // Opens a device node: returns the descriptor, or -1 with errno set. Defaults to open(2).
    std::function<int(const char* path, int flags)> openNode;
    // Tells what an open descriptor refers to: returns 0, or -1 with errno set. Defaults to
    // fstat(2).
    std::function<int(int fd, struct stat* status)> statNode;
    // Receives each failed open and each request that fails in the transport, with one line
    // for a person (without a newline). Defaults to writing that line to standard error.
    std::function<void(const DeviceFailure& failure)> diagnostics;
    // Present while a udev daemon runs; events then come from it, otherwise from the kernel.
    std::string udevControlPath = "/run/udev/control";
    // udev's database: while a udev daemon runs, a node it has not recorded there yet is not
    // set up (permissions, ACL) and is left out of the listings until it is. Empty: every node
    // counts as set up as soon as it is there.
    std::string udevDatabasePath = "/run/udev/data";
    // False: no event monitor at all, as on a system where it cannot be set up.
    bool monitorEvents = true;
    // Where the lock of each USB port's product is kept (one file per port); empty: no locks.
    std::string lockDirectory = "/run/lock";
};

// The real hardware: SCSI generic devices found with libudev, opened exclusively and driven
// with SG_IO; arrivals and removals heard on a udev monitor.
//
// A node number is handed out again as soon as its device leaves, so the device behind a path
// can change between the listing that found it and a later open, events or not. Each open
// therefore checks, on the opened descriptor, that the node still belongs to the device the
// last listing found under that path, or to the disk discovery classified (same USB identity
// and serial), and fails otherwise.
//
// Each open also takes the lock of the product's USB port, and an update can keep it beyond
// the open (DeviceHandle::holdProduct): an open of a product whose port another process holds
// fails and says which process is updating it.
class LinuxDeviceSystem final : public DeviceSystem {
  public:
    explicit LinuxDeviceSystem(LinuxDeviceSystemOptions options = {});
    ~LinuxDeviceSystem() override;

    std::unique_ptr<DiskInterfaceSet> presentDiskInterfaces() override;
    DeviceHandle open(const std::string& path) override;
    void setFailureListener(FailureListener listener) override;
    // Asks the system (access(2)) without opening the node.
    NodeAccess nodeAccess(const std::string& path) override;
    // Checks the node against the classified disk instead of the last listing.
    DeviceHandle openClassified(const std::string& path, const ClassifiedDisk& disk) override;
    void setListener(Listener listener) override {
        listener_ = std::move(listener);
        changeListener_ = {};
    }
    // Each change with its node; an arrival with what discovery reads of the disk, read when
    // the event is processed.
    void setChangeListener(ChangeListener listener) override {
        changeListener_ = std::move(listener);
        listener_ = {};
    }
    // -1 when no monitor could be set up: then arrivals and removals go unheard and the
    // tool relies on its periodic rediscovery.
    int eventFd() const override;
    void processEvents() override;

  private:
    // Opens `path` when the node belongs to the disk with parent identifier `expected`.
    DeviceHandle openChecked(const std::string& path, const std::optional<std::string>& expected,
                             const std::optional<std::string>& port);

    LinuxDeviceSystemOptions options_;
    UdevPtr udev_;
    std::unique_ptr<HotplugMonitor> monitor_;
    Listener listener_;
    ChangeListener changeListener_;
    // Path -> parent identifier, as the last listing read them.
    std::map<std::string, std::string> listed_;
    std::map<std::string, std::string> listedPorts_;  // path -> USB port
    std::unique_ptr<PortLocks> locks_;
    // What the listings read of each node; a node's udev event drops it.
    DiskIdentityCache identities_;
    UdevReadiness readiness_;
};

}  // namespace platform::linux_backend
