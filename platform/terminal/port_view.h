// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/device_system.h"

namespace platform::terminal {

class PortHub;

// The device system as the dialog of one USB port sees it: only the disks on that port, and
// only the changes of that port. An open checks the node against the disk the dialog
// classified, or, for a plain open, against what this view's own last listing showed under the
// path; a path that listing did not show is not opened. Changes made on the view's own thread (a
// simulated product that belongs to this port) reach the listener at once, as on an unshared
// system; changes from other threads wait on the event descriptor for the host loop to process
// them.
class PortView final : public DeviceSystem {
  public:
    PortView(PortHub& hub, std::string port);
    ~PortView() override;
    PortView(const PortView&) = delete;
    PortView& operator=(const PortView&) = delete;

    const std::string& port() const { return port_; }
    // Called by the hub, on any thread.
    void post(DeviceEvent event);

    std::unique_ptr<DiskInterfaceSet> presentDiskInterfaces() override;
    DeviceHandle open(const std::string& path) override;
    DeviceHandle openClassified(const std::string& path, const ClassifiedDisk& disk) override;
    void setListener(Listener listener) override;
    // The failures of opens and requests on this port's disks.
    void setFailureListener(FailureListener listener) override;
    // Called by the hub, on the thread that made the failed call.
    void fail(const DeviceFailure& failure);
    int eventFd() const override { return eventFd_; }
    void processEvents() override;

  private:
    PortHub& hub_;
    const std::string port_;
    int eventFd_ = -1;
    std::mutex mutex_;
    Listener listener_;
    FailureListener failures_;
    std::thread::id owner_;
    std::deque<DeviceEvent> pending_;
    // Path -> parent identifier, as this view's last listing showed them.
    std::map<std::string, std::string> listed_;
};

}  // namespace platform::terminal
