// SPDX-License-Identifier: Apache-2.0
#include "sim/simulated_device_system.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/stop_signals.h"

namespace sim {

namespace {

// A copy of the entries taken under the lock at listing time, so later attaches and detaches do
// not change a listing already handed out; past the end, exists() is false and the other reads
// throw std::out_of_range through at().
class Snapshot final : public platform::DiskInterfaceSet {
  public:
    explicit Snapshot(std::vector<DiskEntry> entries) : entries_(std::move(entries)) {}

    bool exists(std::size_t index) const override { return index < entries_.size(); }
    std::optional<std::string> interfacePath(std::size_t index) const override {
        const DiskEntry& e = entries_.at(index);
        // An unreadable path reads as empty, which is how a missing value makes this read fail.
        return e.interfacePathReadable ? std::optional(e.path) : std::nullopt;
    }
    std::optional<std::string> compatibleId(std::size_t index) const override {
        return entries_.at(index).compatibleId;
    }
    bool hasParent(std::size_t index) const override { return entries_.at(index).hasParent; }
    std::optional<std::string> parentDeviceId(std::size_t index) const override {
        return entries_.at(index).parentDeviceId;
    }
    std::optional<std::string> port(std::size_t index) const override {
        return entries_.at(index).port;
    }

  private:
    std::vector<DiskEntry> entries_;
};

// The default failure listener: only the text is printed, while the node, kind and command bytes
// are dropped.
void writeToStandardError(const platform::DeviceFailure& failure) {
    std::fprintf(stderr, "%s\n", failure.text.c_str());
}

// Why a request the product did not complete failed, as the Linux backend words it.
const char* RequestFailureReason(platform::FailureKind kind) {
    // Gone and TimeOut have their own wording; every other kind, Transport included, gets the
    // generic transport line.
    switch (kind) {
        case platform::FailureKind::Gone:
            return "request failed: the device is gone — it was unplugged or has restarted";
        case platform::FailureKind::TimeOut:
            return "request failed: no answer within the time-out — the device stopped "
                   "responding; unplug the device and plug it in again";
        default:
            return "request failed: transport error";
    }
}

}  // namespace

// An empty listener is replaced by the standard-error writer, so failures_ is never empty and
// reportFailure calls it without a check.
SimulatedDeviceSystem::SimulatedDeviceSystem(FailureListener failures)
    : failures_(failures ? std::move(failures) : writeToStandardError) {}

void SimulatedDeviceSystem::setFailureListener(FailureListener listener) {
    std::lock_guard lock(mutex_);
    failures_ = listener ? std::move(listener) : writeToStandardError;
}

// An open simulated disk; closing it releases the exclusive open.
class SimulatedDeviceSystem::Connection final : public platform::DeviceConnection {
  public:
    Connection(SimulatedDeviceSystem& system, std::string path, std::uint64_t generation)
        : system_(system), path_(std::move(path)), generation_(generation) {}
    // Removing the path from open_ ends the exclusive open, so the next open of that path no
    // longer fails as busy; opens_ keeps its count.
    ~Connection() override {
        std::lock_guard lock(system_.mutex_);
        system_.open_.erase(path_);
    }

    bool passThrough(platform::PassThroughRequest& request) override {
        // Clears a kind left over from an earlier use of the same request, so an old kind is never
        // reported.
        request.failure.reset();
        platform::RequestGate gate;
        // A nonzero signal means a stop was received; the request is then neither counted nor sent
        // to the target.
        if (int signal = gate.stopSignal()) {
            request.failure = platform::FailureKind::Interrupted;
            // Said once: the attempts after it are refused in silence.
            if (!stopReported_)
                system_.reportFailure(path_, platform::FailureKind::Interrupted,
                                      platform::describeStoppedRequest(path_, signal), &request);
            // Kept per connection, so each open handle reports only its first refused request.
            stopReported_ = true;
            return false;
        }
        std::shared_ptr<RequestTarget> target;
        {
            // The request is counted and the target is taken under the lock; the shared_ptr copy
            // keeps the target alive while it answers outside the lock.
            std::lock_guard lock(system_.mutex_);
            const Slot* slot = system_.findSlot(path_);
            // A disk that left the bus, even if it came back since, is gone for this handle.
            if (slot != nullptr && slot->generation == generation_) {
                ++system_.requests_[path_];
                target = slot->entry.target;
            }
        }
        // An attached entry with a null target also ends here as Gone, after its request was
        // counted.
        if (target == nullptr) {
            request.failure = platform::FailureKind::Gone;
            system_.reportRequestFailure(path_, request);
            return false;
        }
        // The target may take its time, and may attach or detach itself.
        if (target->passThrough(request)) return true;
        // The target's own failure kind is reported; if it set none, reportRequestFailure uses
        // Transport.
        system_.reportRequestFailure(path_, request);
        return false;
    }

  private:
    SimulatedDeviceSystem& system_;
    std::string path_;
    std::uint64_t generation_;
    bool stopReported_ = false;
};

// Throws before anything changes if the path is taken. Generations only grow, so slots_, keyed by
// generation, keeps attachment order, which is also the listing order.
void SimulatedDeviceSystem::attach(DiskEntry entry, bool announce) {
    DiskEntry announced;
    {
        std::lock_guard lock(mutex_);
        if (findSlot(entry.path) != nullptr)
            throw std::invalid_argument("a disk is already attached at " + entry.path);
        announced = entry;
        std::uint64_t generation = nextGeneration_++;
        generationOf_[entry.path] = generation;
        slots_.emplace(generation, Slot{std::move(entry), generation});
    }
    // Announced after the lock is released, so listeners can call back into the system.
    if (announce) notify(platform::DeviceEvent::Arrival, announced);
}

void SimulatedDeviceSystem::detach(const std::string& path, bool announce) {
    std::optional<DiskEntry> removed;
    {
        std::lock_guard lock(mutex_);
        // A copy is kept for the removal notice; an unknown path changes nothing and announces
        // nothing.
        if (const Slot* slot = findSlot(path)) removed = slot->entry;
        if (removed) {
            // Once the slot is gone, every connection on this path gets Gone. open_ is not
            // touched, so a handle still open keeps a re-attached disk on this path busy until
            // that handle is destroyed.
            slots_.erase(generationOf_.at(path));
            generationOf_.erase(path);
        }
    }
    if (removed && announce) notify(platform::DeviceEvent::Removal, *removed);
}

bool SimulatedDeviceSystem::attached(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return findSlot(path) != nullptr;
}

std::shared_ptr<RequestTarget> SimulatedDeviceSystem::targetOf(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const Slot* slot = findSlot(path);
    return slot == nullptr ? nullptr : slot->entry.target;
}

std::size_t SimulatedDeviceSystem::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
}

std::size_t SimulatedDeviceSystem::openCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = opens_.find(path);
    return it == opens_.end() ? 0 : it->second;
}

// The caller must hold the lock; generationOf_ and slots_ are changed together in attach and
// detach.
const SimulatedDeviceSystem::Slot* SimulatedDeviceSystem::findSlot(const std::string& path) const {
    auto generation = generationOf_.find(path);
    if (generation == generationOf_.end()) return nullptr;
    return &slots_.at(generation->second);
}

void SimulatedDeviceSystem::notify(platform::DeviceEvent event, const DiskEntry& disk) {
    // setListener and setChangeListener each clear the other, so at most one of these is set; both
    // are copied under the lock and called without it.
    Listener listener;
    ChangeListener changeListener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
        changeListener = changeListener_;
    }
    if (listener) listener(event);
    if (!changeListener) return;
    platform::DeviceChange change;
    change.event = event;
    change.path = disk.path;
    change.port = disk.port;
    // Only an arrival carries the identity fields; a removal has just the path and port.
    if (event == platform::DeviceEvent::Arrival) {
        change.compatibleId = disk.compatibleId;
        change.hasParent = disk.hasParent;
        change.parentDeviceId = disk.parentDeviceId;
    }
    changeListener(change);
}

std::unique_ptr<platform::DiskInterfaceSet> SimulatedDeviceSystem::presentDiskInterfaces() {
    std::lock_guard lock(mutex_);
    // When enumeration fails, listed_ keeps the previous listing.
    if (enumerationFails_) return nullptr;
    std::vector<DiskEntry> entries;
    // Rebuilt from scratch: a path missing from this listing no longer gets the parent check on
    // open.
    listed_.clear();
    for (const auto& [generation, s] : slots_) {
        entries.push_back(s.entry);
        listed_[s.entry.path] = s.entry.parentDeviceId;
    }
    return std::make_unique<Snapshot>(std::move(entries));
}

platform::DeviceHandle SimulatedDeviceSystem::open(const std::string& path) {
    return openChecked(path, nullptr);
}

platform::DeviceHandle SimulatedDeviceSystem::openClassified(const std::string& path,
                                                             const platform::ClassifiedDisk& disk) {
    // The disk must match the parent identifier it was classified with, not the one in the last
    // listing.
    std::optional<std::string> expected = disk.parentDeviceId;
    return openChecked(path, &expected);
}

// `expected`: the parent identifier the disk must have; null for the last listing's.
platform::DeviceHandle SimulatedDeviceSystem::openChecked(
    const std::string& path, const std::optional<std::string>* expected) {
    platform::FailureKind kind;
    const char* reason;
    {
        std::lock_guard lock(mutex_);
        const Slot* slot = findSlot(path);
        auto listed = listed_.find(path);
        const char* takenOver =
            "another device has taken this node since the product was found there; nothing "
            "was sent to it";
        // The checks run in this order, so a busy disk whose parent has changed reports Busy, not
        // TakenOver.
        if (slot == nullptr) {
            kind = platform::FailureKind::Gone;
            reason = "the device is gone";
        } else if (!slot->entry.permitted) {
            kind = platform::FailureKind::Permission;
            reason = platform::kPermissionDeniedReason;
        } else if (!slot->entry.openable) {
            kind = platform::FailureKind::Other;
            reason = "the device cannot be opened";
        } else if (open_.count(path) != 0) {
            kind = platform::FailureKind::Busy;
            reason = "busy — another program has the device open";
        } else if (expected != nullptr && *expected != slot->entry.parentDeviceId) {
            kind = platform::FailureKind::TakenOver;
            reason = takenOver;
        } else if (expected == nullptr && listed != listed_.end() &&
                   listed->second != slot->entry.parentDeviceId) {
            kind = platform::FailureKind::TakenOver;
            reason = takenOver;
        } else {
            // Marked open and counted before the handle is returned; the connection records the
            // slot's generation at this moment.
            open_.insert(path);
            ++opens_[path];
            return platform::DeviceHandle(
                std::make_unique<Connection>(*this, path, slot->generation));
        }
    }
    // Reported after the lock is released, because reportFailure takes the lock itself.
    reportFailure(path, kind, "quill-pcisp: " + path + ": " + reason, nullptr);
    return {};
}

platform::NodeAccess SimulatedDeviceSystem::nodeAccess(const std::string& path) {
    std::lock_guard lock(mutex_);
    const Slot* slot = findSlot(path);
    // Unknown when nothing is attached at the path; otherwise the entry's permitted flag decides.
    if (slot == nullptr) return platform::NodeAccess::Unknown;
    return slot->entry.permitted ? platform::NodeAccess::Granted : platform::NodeAccess::Denied;
}

void SimulatedDeviceSystem::reportFailure(const std::string& path, platform::FailureKind kind,
                                          std::string text,
                                          const platform::PassThroughRequest* request) {
    FailureListener listener;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called without it, so the listener can call back into the
        // system.
        listener = failures_;
    }
    platform::DeviceFailure failure;
    failure.node = path;
    failure.kind = kind;
    failure.text = std::move(text);
    // Failed opens pass a null request, so their failures carry no command bytes or lengths.
    if (request != nullptr) {
        failure.cdb = request->cdb;
        failure.cdbLength = request->cdbLength;
        failure.dataLength = request->dataTransferLength;
    }
    listener(failure);
}

void SimulatedDeviceSystem::reportRequestFailure(const std::string& path,
                                                 const platform::PassThroughRequest& request) {
    platform::FailureKind kind = request.failure.value_or(platform::FailureKind::Transport);
    reportFailure(path, kind, "quill-pcisp: " + path + ": " + RequestFailureReason(kind), &request);
}

}  // namespace sim
