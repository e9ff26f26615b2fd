// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/device_system.h"
#include "platform/linux/unique_fd.h"

namespace platform::linux_backend {

// One process's claim on the product on one USB port: an exclusive flock on a file named
// after the port. Between the two stages of an update the product is off the bus and nobody
// holds its node, so the exclusive open cannot keep another copy of the tool away; the port
// stays the same across the restart, and so does this lock. The file holds the process id of
// its holder, for the others to say who is updating the product.
class PortLock {
  public:
    explicit PortLock(UniqueFd fd) : fd_(std::move(fd)) {}

  private:
    UniqueFd fd_;  // closing it releases the flock
};

// The port locks of one device system. Its own opens and update holds share one lock per
// port; another process (or another device system) that holds a port's lock keeps them out.
class PortLocks {
  public:
    // Lock files go to `directory`; empty: no locks at all.
    explicit PortLocks(std::string directory) : directory_(std::move(directory)) {}

    struct Taken {
        std::shared_ptr<PortLock> lock;  // null when refused or when the port cannot be locked
        bool refused = false;            // another holder has it
        std::string holder;              // when refused: its process id, if it wrote one
    };
    // The lock of `port`: the one this system holds already, or a new one taken without
    // waiting. A port whose lock file cannot be made (no such directory, no permission, a
    // name that is no port's) is not locked, and the caller goes on as without locks.
    Taken take(const std::string& port);

  private:
    std::string directory_;
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<PortLock>> held_;
};

// The line saying that another process is updating the product behind `path`.
std::string describeHeldProduct(const std::string& path, const std::string& port,
                                const std::string& holder);

// An open device together with the lock of its port: the lock outlives the connection when an
// update holds the product.
class LockedConnection final : public DeviceConnection {
  public:
    LockedConnection(std::unique_ptr<DeviceConnection> connection, std::shared_ptr<PortLock> lock)
        : lock_(std::move(lock)), connection_(std::move(connection)) {}

    bool passThrough(PassThroughRequest& request) override {
        return connection_->passThrough(request);
    }
    std::unique_ptr<ProductHold> holdProduct() override;

  private:
    std::shared_ptr<PortLock> lock_;  // declared first: released after the node is closed
    std::unique_ptr<DeviceConnection> connection_;
};

}  // namespace platform::linux_backend
