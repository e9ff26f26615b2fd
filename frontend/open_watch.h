// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <string>

#include "platform/device_system.h"

namespace frontend {

// A device system as another one, telling `opened` of every disk it opened, on the opening
// thread, before the caller can send the disk anything.
class OpenWatch final : public platform::DeviceSystem {
  public:
    using Opened = std::function<void(const std::string& path)>;

    OpenWatch(platform::DeviceSystem& devices, Opened opened)
        : devices_(devices), opened_(std::move(opened)) {}

    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override {
        return devices_.presentDiskInterfaces();
    }
    platform::DeviceHandle open(const std::string& path) override;
    void setListener(Listener listener) override { devices_.setListener(std::move(listener)); }
    int eventFd() const override { return devices_.eventFd(); }
    void processEvents() override { devices_.processEvents(); }

  private:
    platform::DeviceSystem& devices_;
    Opened opened_;
};

}  // namespace frontend
