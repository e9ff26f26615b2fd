// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/device_system.h"

namespace sim {

// Whatever answers the requests sent to a simulated disk.
class RequestTarget {
  public:
    virtual ~RequestTarget() = default;
    // True when the request completed; status, sense and byte count are then in the request.
    virtual bool passThrough(platform::PassThroughRequest& request) = 0;
};

// One disk interface as the platform shows it. A missing value makes that read fail.
struct DiskEntry {
    std::string path;
    std::optional<std::string> compatibleId = std::string("USBSTOR\\Disk");
    bool hasParent = true;
    std::optional<std::string> parentDeviceId;
    std::optional<std::string> port;  // the USB port it hangs on
    bool interfacePathReadable = true;
    bool openable = true;
    std::shared_ptr<RequestTarget> target;  // null: every request fails
};

// A device system of simulated disks, each attached and detached at will. Products attach
// themselves as disks and answer requests; opening is exclusive as on the real platform, and,
// as there, an open fails when the disk on a listed path is no longer the one the last listing
// showed (another parent identifier), or for openClassified the one classified. Paths no
// listing showed open as they are.
// Safe to use from several threads: the listener is called on the thread that attached or
// detached the disk, with no lock held, and requests reach their target outside the lock.
//
// A stop (platform::stopSignalReceived) is honoured as on real hardware: signals are held back,
// then the stop is read, and a request after a stop is not sent; the first one refused on each
// open disk says so. Failed opens and requests go to the failure listener, in the same words as
// on real hardware (standard error unless one is given).
class SimulatedDeviceSystem final : public platform::DeviceSystem {
  public:
    explicit SimulatedDeviceSystem(FailureListener failures = {});

    // Attaches a disk at the end of the enumeration order; announces an arrival. A path names
    // one disk: attaching a second disk with the path of one still attached is a mistake in
    // the set-up and throws std::invalid_argument.
    void attach(DiskEntry entry, bool announce = true);
    // Detaches the disk with this path; open handles on it fail from now on. Announces a
    // removal.
    void detach(const std::string& path, bool announce = true);
    bool attached(const std::string& path) const;
    // This user may not open the node at `path` (whichever disk has it now or later), as when
    // no udev rule grants the node to them; opens fail for lack of permission.
    void denyAccess(const std::string& path) {
        std::lock_guard lock(mutex_);
        denied_.insert(path);
    }
    // What answers the disk attached at `path`; null when none is.
    std::shared_ptr<RequestTarget> targetOf(const std::string& path) const;
    void setEnumerationFails(bool fails) {
        std::lock_guard lock(mutex_);
        enumerationFails_ = fails;
    }

    // How many requests reached each path, and how many opens.
    std::size_t requestCount(const std::string& path) const;
    std::size_t openCount(const std::string& path) const;
    bool isOpen(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return open_.count(path) != 0;
    }

    // platform::DeviceSystem
    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override;
    platform::DeviceHandle open(const std::string& path) override;
    platform::DeviceHandle openClassified(const std::string& path,
                                          const platform::ClassifiedDisk& disk) override;
    void setListener(Listener listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
        changeListener_ = {};
    }
    // Each change names its disk: its path, and its identity and port as attached.
    void setChangeListener(ChangeListener listener) override {
        std::lock_guard lock(mutex_);
        changeListener_ = std::move(listener);
        listener_ = {};
    }
    // Failed opens and requests, in the same words as on real devices.
    void setFailureListener(FailureListener listener) override;
    platform::NodeAccess nodeAccess(const std::string& path) override;

  private:
    class Connection;
    struct Slot {
        DiskEntry entry;
        std::uint64_t generation;
    };

    const Slot* findSlot(const std::string& path) const;
    void notify(platform::DeviceEvent event);
    // Tells the failure listener; called without the lock. `text` is the whole line.
    void reportFailure(const std::string& path, platform::FailureKind kind, std::string text,
                       const platform::PassThroughRequest* request);
    // A request the product did not complete, by the kind it gave.
    void reportRequestFailure(const std::string& path, const platform::PassThroughRequest& request);
    void notify(platform::DeviceEvent event, const DiskEntry& disk);
    platform::DeviceHandle openChecked(const std::string& path,
                                       const std::optional<std::string>* expected);

    mutable std::mutex mutex_;
    // The attached disks in the order they were attached (by generation), and where each path
    // is: a request finds its disk without a walk over the whole bus.
    std::map<std::uint64_t, Slot> slots_;
    std::unordered_map<std::string, std::uint64_t> generationOf_;
    std::uint64_t nextGeneration_ = 1;
    bool enumerationFails_ = false;
    std::set<std::string> open_;
    std::set<std::string> denied_;
    std::map<std::string, std::size_t> requests_;
    std::map<std::string, std::size_t> opens_;
    // Path -> parent identifier, as the last listing showed them.
    std::map<std::string, std::optional<std::string>> listed_;
    Listener listener_;
    FailureListener failures_;
    ChangeListener changeListener_;
};

}  // namespace sim
