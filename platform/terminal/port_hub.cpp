// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/port_hub.h"

#include <algorithm>

#include "platform/terminal/port_view.h"

namespace platform::terminal {

namespace {

// What discovery reads of one disk, read once under the hub's lock.
struct DiskCopy {
    std::optional<std::string> path;
    std::optional<std::string> compatibleId;
    bool hasParent = false;
    std::optional<std::string> parentDeviceId;
    std::optional<std::string> port;
};

class CopiedSet final : public DiskInterfaceSet {
  public:
    explicit CopiedSet(std::vector<DiskCopy> disks) : disks_(std::move(disks)) {}

    bool exists(std::size_t index) const override { return index < disks_.size(); }
    std::optional<std::string> interfacePath(std::size_t index) const override {
        return disks_.at(index).path;
    }
    std::optional<std::string> compatibleId(std::size_t index) const override {
        return disks_.at(index).compatibleId;
    }
    bool hasParent(std::size_t index) const override { return disks_.at(index).hasParent; }
    std::optional<std::string> parentDeviceId(std::size_t index) const override {
        return disks_.at(index).parentDeviceId;
    }
    std::optional<std::string> port(std::size_t index) const override {
        return disks_.at(index).port;
    }

  private:
    std::vector<DiskCopy> disks_;
};

}  // namespace

PortHub::PortHub(DeviceSystem& shared) : shared_(shared) {
    known_ = disksByPort(true);
    shared_.setListener([this](DeviceEvent event) { onEvent(event); });
}

PortHub::~PortHub() {
    std::lock_guard lock(mutex_);
    shared_.setListener({});
}

std::unique_ptr<DiskInterfaceSet> PortHub::copyOf(const std::optional<std::string>& port) {
    std::lock_guard lock(mutex_);
    auto set = shared_.presentDiskInterfaces();
    if (!set) return nullptr;
    std::vector<DiskCopy> disks;
    for (std::size_t i = 0; set->exists(i); ++i) {
        DiskCopy disk{set->interfacePath(i), set->compatibleId(i), set->hasParent(i),
                      set->parentDeviceId(i), set->port(i)};
        if (port && disk.port != port) continue;
        disks.push_back(std::move(disk));
    }
    return std::make_unique<CopiedSet>(std::move(disks));
}

std::map<std::string, std::set<std::string>> PortHub::disksByPort(bool withIdentity) {
    std::map<std::string, std::set<std::string>> ports;
    auto set = copyOf(std::nullopt);
    if (!set) return ports;
    for (std::size_t i = 0; set->exists(i); ++i) {
        auto port = set->port(i);
        auto path = set->interfacePath(i);
        if (!port || !path) continue;
        // A product that comes back on the same node as another identity is another disk.
        ports[*port].insert(withIdentity ? *path + '\n' + set->parentDeviceId(i).value_or("")
                                         : *path);
    }
    return ports;
}

std::vector<std::string> PortHub::ports() {
    std::vector<std::string> names;
    for (const auto& [port, disks] : disksByPort()) names.push_back(port);
    return names;
}

std::unique_ptr<DiskInterfaceSet> PortHub::disksOn(const std::string& port) {
    return copyOf(port);
}

DeviceHandle PortHub::openOn(const std::string& port, const std::string& path) {
    std::lock_guard lock(mutex_);
    auto disks = disksByPort();
    auto it = disks.find(port);
    if (it == disks.end() || it->second.count(path) == 0) return {};
    return shared_.open(path);
}

void PortHub::addView(PortView& view) {
    std::lock_guard lock(mutex_);
    views_.push_back(&view);
}

void PortHub::removeView(PortView& view) {
    std::lock_guard lock(mutex_);
    std::erase(views_, &view);
}

std::unique_ptr<DiskInterfaceSet> PortHub::presentDiskInterfaces() {
    return copyOf(std::nullopt);
}

DeviceHandle PortHub::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    return shared_.open(path);
}

void PortHub::setListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void PortHub::processEvents() {
    std::lock_guard lock(mutex_);
    shared_.processEvents();
}

void PortHub::onEvent(DeviceEvent event) {
    std::lock_guard lock(mutex_);
    auto now = disksByPort(true);
    std::set<std::string> ports;
    for (const auto& [port, disks] : known_) ports.insert(port);
    for (const auto& [port, disks] : now) ports.insert(port);
    auto disksOf = [](const auto& map, const std::string& port) {
        auto it = map.find(port);
        return it == map.end() ? std::set<std::string>{} : it->second;
    };
    std::size_t changes = 0;
    for (const std::string& port : ports) {
        auto before = disksOf(known_, port);
        auto after = disksOf(now, port);
        auto lost = std::count_if(before.begin(), before.end(),
                                  [&](const std::string& p) { return after.count(p) == 0; });
        auto gained = std::count_if(after.begin(), after.end(),
                                    [&](const std::string& p) { return before.count(p) == 0; });
        changes += static_cast<std::size_t>(lost + gained);
        for (PortView* view : views_) {
            if (view->port() != port) continue;
            if (lost > 0) view->post(DeviceEvent::Removal);
            if (gained > 0) view->post(DeviceEvent::Arrival);
        }
    }
    known_ = std::move(now);
    // Each disk that comes or goes is announced once. Events can come after the disks they
    // announce are already listed (a real bus announces them later than it lists them): one
    // look then shows several changes, and the events of the others, which follow, show
    // none. Those only repeat what the ports were told.
    if (changes > 0) {
        echoes_ += changes - 1;
    } else if (echoes_ > 0) {
        --echoes_;
    } else {
        for (PortView* view : views_) view->post(event);
    }
    if (listener_) listener_(event);
}

}  // namespace platform::terminal
