// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/linux/unique_fd.h"
#include "sim/product.h"
#include "sim/simulated_device_system.h"
#include "sim/usb_product/configfs_gadget.h"
#include "sim/usb_product/function_fs.h"
#include "sim/usb_product/node_watch.h"
#include "sim/usb_product/real_time_scheduler.h"
#include "sim/usb_product/scsi_disk.h"

namespace usb_product {

struct UsbIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;
    bool operator==(const UsbIdentity&) const = default;
};

// A disk on a USB device controller, seen by the host as a mass-storage device. With a
// product, the disk is that product: its vendor commands go to it, and the device leaves
// and rejoins the bus, with the product's identity, whenever the product does. Without one it
// is a plain foreign disk that counts what it receives.
class UsbDiskDevice {
  public:
    struct Setup {
        std::string udc;
        std::string name = "quill";
        std::string mountPoint;    // empty: /dev/ffs-<name>
        bool logCommands = false;  // a line for each command and its status
    };

    // `product` is built on `bus()` and `scheduler()` before run(); null for a foreign disk
    // with the identity `foreign`.
    UsbDiskDevice(Setup setup, UsbIdentity foreign);
    ~UsbDiskDevice();
    UsbDiskDevice(const UsbDiskDevice&) = delete;
    UsbDiskDevice& operator=(const UsbDiskDevice&) = delete;

    sim::SimulatedDeviceSystem& bus() { return bus_; }
    platform::Scheduler& scheduler() { return scheduler_; }
    void setProduct(std::shared_ptr<sim::Product> product);

    // Serves the host until SIGINT or SIGTERM; SIGUSR1 powers the product on again after a
    // power loss. Writes progress lines to `log`. Returns the exit status.
    int run(std::ostream& log);
    // The final state: where the product runs and what each memory holds, what reached the
    // disk, and for a foreign disk how often its nodes were opened.
    void printState(std::ostream& out) const;

  private:
    void serveBulk(std::ostream& log);
    void handleControl(std::ostream& log);
    // Brings the gadget on or off the bus, with the identity the product shows. Returns in how
    // many milliseconds to try again (-1: when something happens).
    int reconcile(std::ostream& log);
    void wake();
    UsbIdentity wantedIdentity() const;
    bool wantedOnBus() const;

    Setup setup_;
    UsbIdentity foreign_;
    mutable std::mutex mutex_;  // the product, its scheduler and bus, the disk
    RealTimeScheduler scheduler_;
    sim::SimulatedDeviceSystem bus_;
    std::shared_ptr<sim::Product> product_;
    std::unique_ptr<ScsiDisk> disk_;
    std::uint64_t removals_ = 0;
    bool commandInProgress_ = false;
    bool bulkDone_ = false;
    std::uint64_t statusSentMs_ = 0;

    std::unique_ptr<ConfigfsGadget> gadget_;
    std::unique_ptr<FunctionFs> functionFs_;
    std::optional<UsbIdentity> boundIdentity_;
    std::uint64_t boundRemovals_ = 0;
    std::optional<NodeWatch> nodeWatch_;

    platform::linux_backend::UniqueFd wakeFd_;
    std::atomic<bool> stopping_{false};
    std::thread bulkThread_;
};

}  // namespace usb_product
