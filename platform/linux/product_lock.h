// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/device_system.h"
#include "platform/linux/unique_fd.h"

namespace platform::linux_backend {

// One process's claim on the product on one USB port: an exclusive flock on a file named
// after the port. Between the two stages of an update the product is off the bus and nobody
// holds its node, so the exclusive open cannot keep another copy of the tool away; the port
// stays the same across the restart, and so does this lock. The file holds the process id of
// its holder, for the others to say who is updating the product.
//
// An update ends with a jump: the product restarts, but it stays on the bus, under the same
// node, for a moment after the holder has let go (and maybe ended). The holder then writes a
// second line, `leaving DEVNUM MS OWNER`: the USB device number the product had when it was
// sent away, when (CLOCK_BOOTTIME), and which device system sent it. Any other that takes the
// lock while the port's device still has that number, within kLeavingBoundMs, leaves the
// product alone as if it were held; the one that sent it goes on as before. A restarted product
// is a new USB device with a new number.
struct PortProbe {
    // The kernel's number of the USB device now at `port`; nothing when no device is there.
    std::function<std::optional<std::string>(const std::string& port)> deviceNumber;
    // Milliseconds on a clock all processes share and that does not stand still in suspend.
    std::function<std::int64_t()> nowMs;
};
PortProbe systemPortProbe();

inline constexpr std::int64_t kLeavingBoundMs = 10000;

class PortLock {
  public:
    PortLock(UniqueFd fd, std::string port, std::string owner, PortProbe probe)
        : fd_(std::move(fd)),
          port_(std::move(port)),
          owner_(std::move(owner)),
          probe_(std::move(probe)) {}

    // The product behind the port has been told to restart (see above).
    void markLeaving();

  private:
    UniqueFd fd_;  // closing it releases the flock
    std::string port_;
    std::string owner_;
    PortProbe probe_;
};

// The port locks of one device system. Its own opens and update holds share one lock per
// port; another process (or another device system) that holds a port's lock keeps them out.
class PortLocks {
  public:
    // Lock files go to `directory`; empty: no locks at all.
    explicit PortLocks(std::string directory, PortProbe probe = systemPortProbe());

    struct Taken {
        std::shared_ptr<PortLock> lock;  // null when refused or when the port cannot be locked
        bool refused = false;            // another holder has it
        bool leaving = false;            // refused: the holder has let go, the product not yet
        std::string holder;              // when refused: its process id, if it wrote one
    };
    // The lock of `port`: the one this system holds already, or a new one taken without
    // waiting. A port whose lock file cannot be made (no such directory, no permission, a
    // name that is no port's) is not locked, and the caller goes on as without locks.
    Taken take(const std::string& port);

  private:
    std::string directory_;
    PortProbe probe_;
    std::string owner_;  // this process and this device system
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<PortLock>> held_;
};

// The line saying that another process is updating the product behind `path`, or (`leaving`)
// has updated it and the product is restarting.
std::string describeHeldProduct(const std::string& path, const std::string& port,
                                const PortLocks::Taken& taken);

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
