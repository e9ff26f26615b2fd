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
    platform::DeviceHandle openClassified(const std::string& path,
                                          const platform::ClassifiedDisk& disk) override;
    void setListener(Listener listener) override { devices_.setListener(std::move(listener)); }
    void setChangeListener(ChangeListener listener) override {
        devices_.setChangeListener(std::move(listener));
    }
    void setFailureListener(FailureListener listener) override {
        devices_.setFailureListener(std::move(listener));
    }
    int eventFd() const override { return devices_.eventFd(); }
    void processEvents() override { devices_.processEvents(); }

  private:
    platform::DeviceHandle tell(const std::string& path, platform::DeviceHandle handle);

    platform::DeviceSystem& devices_;
    Opened opened_;
};

}  // namespace frontend
