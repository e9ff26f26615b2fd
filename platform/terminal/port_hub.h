// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_system.h"
#include "platform/terminal/copied_disk_set.h"

namespace platform::terminal {

class PortView;

// One device system shared by the dialogs of many USB ports. Every call on the shared system
// goes through one lock, so a backend that is not thread-safe can serve several threads.
//
// The hub keeps an index of the disks on each port, taken from one listing when it starts and
// kept up to date by the changes the backend reports, each with the disk it concerns: an
// arrival goes to the views of the disk's own port, a removal to the views of the port the
// disk's node was on. A change the index already shows (an event heard twice, or one for a
// disk the starting listing already found) reaches no view. Listing a port's disks and opening
// one cost the same whatever the number of ports: neither lists the bus.
//
// A backend that cannot tell which disk changed gets the platform's behaviour: the bus is
// listed again to bring the index up to date, and the change goes to every view.
class PortHub final : public DeviceSystem {
  public:
    explicit PortHub(DeviceSystem& shared);
    ~PortHub() override;
    PortHub(const PortHub&) = delete;
    PortHub& operator=(const PortHub&) = delete;

    // The ports that hold a disk now, in order.
    std::vector<std::string> ports();
    // The disks of one port, in the order they came.
    std::unique_ptr<DiskInterfaceSet> disksOn(const std::string& port);
    // Opens a disk, only while it is on this port and only when the node belongs to `disk`.
    DeviceHandle openOn(const std::string& port, const std::string& path,
                        const ClassifiedDisk& disk);

    void addView(PortView& view);
    void removeView(PortView& view);

    // DeviceSystem: the whole bus.
    std::unique_ptr<DiskInterfaceSet> presentDiskInterfaces() override;
    DeviceHandle open(const std::string& path) override;
    DeviceHandle openClassified(const std::string& path, const ClassifiedDisk& disk) override;
    void setListener(Listener listener) override;
    int eventFd() const override { return shared_.eventFd(); }
    void processEvents() override;

  private:
    using Disk = CopiedDisk;

    void indexListing();
    void add(const std::string& port, Disk disk);
    // Takes the disk at `path` out of the index; the port it was on, if any.
    std::optional<std::string> remove(const std::string& path);
    void post(const std::string& port, DeviceEvent event);
    void onChange(const DeviceChange& change);
    // A failed open or request goes to the views of the port its node was last seen on.
    void onFailure(const DeviceFailure& failure);

    // Recursive: a backend may report changes while it is being asked for them, and a view
    // may hear a change on the thread that made it and look at its port at once.
    std::recursive_mutex mutex_;
    DeviceSystem& shared_;
    std::map<std::string, std::vector<Disk>> disksByPort_;
    std::map<std::string, std::string> portOfPath_;
    // Node -> the port it was last on; kept after the disk leaves, for the failures it causes.
    std::map<std::string, std::string> lastPortOfPath_;
    std::map<std::string, std::vector<PortView*>> views_;
    Listener listener_;
};

}  // namespace platform::terminal
