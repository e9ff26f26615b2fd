// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/device_system.h"

namespace platform::terminal {

// The device system as a run bound to one USB port sees it, on the run's own thread: only the
// disks on that port are listed, only they can be opened, and only their arrivals and removals
// are passed on. A product keeps its port when it restarts with another identity (another
// serial, another node), so the binding follows it; the disks of other ports are never opened.
// A path is opened only while this binding's last listing or an arrival it passed on showed it
// on the port. A backend that cannot tell which disk changed has each change passed on: the
// run then lists again, and still sees only its port.
class BoundPort final : public DeviceSystem {
  public:
    BoundPort(DeviceSystem& shared, std::string port);
    ~BoundPort() override;
    BoundPort(const BoundPort&) = delete;
    BoundPort& operator=(const BoundPort&) = delete;

    const std::string& port() const { return port_; }

    std::unique_ptr<DiskInterfaceSet> presentDiskInterfaces() override;
    DeviceHandle open(const std::string& path) override;
    DeviceHandle openClassified(const std::string& path, const ClassifiedDisk& disk) override;
    NodeAccess nodeAccess(const std::string& path) override { return shared_.nodeAccess(path); }
    void setListener(Listener listener) override;
    void setChangeListener(ChangeListener listener) override;
    void setFailureListener(FailureListener listener) override;
    int eventFd() const override { return shared_.eventFd(); }
    void processEvents() override { shared_.processEvents(); }

  private:
    void onChange(const DeviceChange& change);

    DeviceSystem& shared_;
    const std::string port_;
    ChangeListener listener_;
    // Path -> parent identifier, for the disks last seen on this port.
    std::map<std::string, std::string> onPort_;
};

}  // namespace platform::terminal
