// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/device_system.h"

namespace platform::terminal {

class PortView;

// One device system shared by the dialogs of many USB ports. Every call on the shared system
// goes through one lock, so a backend that is not thread-safe can serve several threads. A
// device change reaches the views of the ports whose disks changed: a port that gained a disk
// sees an arrival, a port that lost one a removal. A change no port shows (a disk that left
// and came back between two looks) goes to every view, as device changes do on the platform;
// an event that only announces a change its port has already been told of goes to none.
class PortHub final : public DeviceSystem {
  public:
    explicit PortHub(DeviceSystem& shared);
    ~PortHub() override;
    PortHub(const PortHub&) = delete;
    PortHub& operator=(const PortHub&) = delete;

    // The ports that hold a disk now, in order.
    std::vector<std::string> ports();
    // The disks of one port; null when the set cannot be obtained.
    std::unique_ptr<DiskInterfaceSet> disksOn(const std::string& port);
    // Opens a disk, only while it is on this port.
    DeviceHandle openOn(const std::string& port, const std::string& path);

    void addView(PortView& view);
    void removeView(PortView& view);

    // DeviceSystem: the whole bus.
    std::unique_ptr<DiskInterfaceSet> presentDiskInterfaces() override;
    DeviceHandle open(const std::string& path) override;
    void setListener(Listener listener) override;
    int eventFd() const override { return shared_.eventFd(); }
    void processEvents() override;

  private:
    std::unique_ptr<DiskInterfaceSet> copyOf(const std::optional<std::string>& port);
    // The paths of the disks on each port; with their identities, to tell a product that came
    // back on the same node as another one.
    std::map<std::string, std::set<std::string>> disksByPort(bool withIdentity = false);
    void onEvent(DeviceEvent event);

    // Recursive: a backend may report events while it is being asked for them.
    std::recursive_mutex mutex_;
    DeviceSystem& shared_;
    std::map<std::string, std::set<std::string>> known_;  // with identities
    // Events still to come for changes already handed to their ports.
    std::size_t echoes_ = 0;
    std::vector<PortView*> views_;
    Listener listener_;
};

}  // namespace platform::terminal
