// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace usb_product {

// Counts how often the host side opens the disk nodes (/dev/sgN and /dev/sdX) of one USB
// device, found by its identity in sysfs once the host has attached it.
class NodeWatch {
  public:
    NodeWatch(std::uint16_t vendorId, std::uint16_t productId, std::string serial);

    // Looks for the nodes and watches them; true once they are watched.
    bool tryWatch();
    bool watching() const { return !nodes_.empty(); }
    const std::vector<std::string>& nodes() const { return nodes_; }
    // -1 until watching.
    int fd() const { return inotify_.get(); }
    // Reads the pending notifications.
    void readEvents();
    std::size_t opens() const { return opens_; }

  private:
    std::uint16_t vendorId_;
    std::uint16_t productId_;
    std::string serial_;
    platform::linux_backend::UniqueFd inotify_;
    std::vector<std::string> nodes_;
    std::size_t opens_ = 0;
};

}  // namespace usb_product
