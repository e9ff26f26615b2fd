// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/device_failure.h"
#include "platform/pass_through.h"

namespace platform {

// Keeps a product to this process while it lives: another process's opens of the product
// fail meanwhile, also while the product restarts between two update stages.
class ProductHold {
  public:
    virtual ~ProductHold() = default;
    // The product has been told to restart. Until it has left the bus, it is still the product
    // this process sent away: once the hold ends, other processes keep off it until it is back
    // as a new device (or a few seconds have passed without it leaving).
    virtual void leaving() {}
};

// An open device. Carries pass-through requests; closed when destroyed.
class DeviceConnection {
  public:
    virtual ~DeviceConnection() = default;
    // True when the request completed at the transport level; status, sense and byte count
    // are then in the request. False when it never reached the device or was aborted.
    virtual bool passThrough(PassThroughRequest& request) = 0;
    // Keeps the product to this process beyond this connection. Null where the backend has no
    // other processes to keep away.
    virtual std::unique_ptr<ProductHold> holdProduct() { return nullptr; }
};

// Owning handle of an open device; empty when the open failed. Every request on an empty
// handle fails, as on an invalid handle.
class DeviceHandle {
  public:
    DeviceHandle() = default;
    explicit DeviceHandle(std::unique_ptr<DeviceConnection> connection)
        : connection_(std::move(connection)) {}

    bool valid() const { return connection_ != nullptr; }
    void close() { connection_.reset(); }
    bool passThrough(PassThroughRequest& request) {
        return connection_ && connection_->passThrough(request);
    }
    std::unique_ptr<ProductHold> holdProduct() {
        return connection_ ? connection_->holdProduct() : nullptr;
    }

  private:
    std::unique_ptr<DeviceConnection> connection_;
};

// A snapshot of the present disk interfaces, read one index at a time; each read can fail on
// its own.
class DiskInterfaceSet {
  public:
    virtual ~DiskInterfaceSet() = default;
    virtual bool exists(std::size_t index) const = 0;
    virtual std::optional<std::string> interfacePath(std::size_t index) const = 0;
    // The first of the device's compatible identifiers.
    virtual std::optional<std::string> compatibleId(std::size_t index) const = 0;
    virtual bool hasParent(std::size_t index) const = 0;
    // The parent's device instance identifier, in the form USB\VID_vvvv&PID_pppp\serial.
    virtual std::optional<std::string> parentDeviceId(std::size_t index) const = 0;
    // The physical USB port the disk hangs on (such as "1-1.2"); it stays when the product
    // comes back with another identity. Empty when not known.
    virtual std::optional<std::string> port(std::size_t) const { return std::nullopt; }
};

enum class DeviceEvent { Arrival, Removal };

// Whether this process may open a node, as the system answers without the node being opened.
enum class NodeAccess { Unknown, Granted, Denied };

// The disk discovery classified: the parent identifier it read of it
// (USB\VID_vvvv&PID_pppp\serial) and its port. An open for that disk checks the node against
// the identifier.
struct ClassifiedDisk {
    std::string parentDeviceId;
    std::optional<std::string> port;  // its USB port, when the listing told it
};

// One disk that came or went, as the backend heard it. For an arrival, what discovery reads of
// the disk, read when the change was heard (a value is empty when its read failed, or when the
// disk has left again since). For a removal only the path is known, and the port when the
// backend can still tell it.
struct DeviceChange {
    DeviceEvent event = DeviceEvent::Arrival;
    std::string path;  // empty: the backend cannot tell which disk changed
    std::optional<std::string> compatibleId;
    bool hasParent = false;
    std::optional<std::string> parentDeviceId;
    std::optional<std::string> port;
};

class DeviceSystem {
  public:
    using Listener = std::function<void(DeviceEvent)>;
    using FailureListener = std::function<void(const DeviceFailure&)>;
    using ChangeListener = std::function<void(const DeviceChange&)>;

    virtual ~DeviceSystem() = default;
    // Null when the set cannot be obtained.
    virtual std::unique_ptr<DiskInterfaceSet> presentDiskInterfaces() = 0;
    // Read and write access, exclusive. An empty handle when the open fails.
    virtual DeviceHandle open(const std::string& path) = 0;
    // As open, and only while the disk behind `path` is `disk`: another disk that has taken
    // the node since discovery classified it (a node number is handed out again as soon as its
    // disk leaves) is a failed open. A backend that cannot tell what is behind a path opens it
    // as open does.
    virtual DeviceHandle openClassified(const std::string& path, const ClassifiedDisk& disk) {
        (void)disk;
        return open(path);
    }
    // Whether this process may open `path` for reading and writing, asked without opening it,
    // so that nothing reaches the device. Unknown where the backend cannot tell.
    virtual NodeAccess nodeAccess(const std::string& path) {
        (void)path;
        return NodeAccess::Unknown;
    }
    // Arrivals and removals go to the listener, on the host's thread.
    virtual void setListener(Listener listener) = 0;
    // Each failed open and each request that fails in the transport, on the thread that made
    // the call. Backends that say nothing about their failures ignore it.
    virtual void setFailureListener(FailureListener /*listener*/) {}
    // Arrivals and removals with the disk each one concerns, in place of the plain listener.
    // A backend that cannot tell which disk changed reports each change with an empty path.
    virtual void setChangeListener(ChangeListener listener) {
        if (!listener) {
            setListener({});
            return;
        }
        setListener([listener = std::move(listener)](DeviceEvent event) {
            DeviceChange change;
            change.event = event;
            listener(change);
        });
    }
    // For backends fed by a file descriptor: the descriptor to watch (-1 for none) and the
    // call that reads what is ready on it and reports events to the listener.
    virtual int eventFd() const { return -1; }
    virtual void processEvents() {}
};

}  // namespace platform
