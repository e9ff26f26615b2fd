// SPDX-License-Identifier: Apache-2.0
// Which port's dialog hears a device change: the port of the disk the change concerns, however
// late or often the change is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/port_hub.h"
#include "platform/terminal/port_view.h"

namespace {

using platform::DeviceEvent;

// A bus whose disks change without a word; the test announces the changes when it likes, with
// the disk each concerns, or, as a backend that cannot tell, without.
class QuietBus final : public platform::DeviceSystem {
  public:
    struct Disk {
        std::string path, parentId, port;
    };

    explicit QuietBus(std::vector<Disk> present) : disks(std::move(present)) {}

    std::vector<Disk> disks;
    bool tellsDisks = true;
    std::vector<std::string> opened;

    void announce(DeviceEvent event, const Disk& disk) {
        platform::DeviceChange change;
        change.event = event;
        change.path = disk.path;
        if (event == DeviceEvent::Arrival) {
            change.compatibleId = "USBSTOR\\Disk";
            change.hasParent = true;
            change.parentDeviceId = disk.parentId;
            change.port = disk.port;
        }
        if (!tellsDisks) change = platform::DeviceChange{event, {}, {}, false, {}, {}};
        if (changeListener_) changeListener_(change);
    }

    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override {
        ++listings;
        return std::make_unique<Set>(disks);
    }
    platform::DeviceHandle open(const std::string&) override { return {}; }
    platform::DeviceHandle openClassified(const std::string& path,
                                          const platform::ClassifiedDisk& disk) override {
        opened.push_back(path + " as " + disk.parentDeviceId);
        return {};
    }
    void setListener(Listener) override {}
    void setChangeListener(ChangeListener listener) override {
        changeListener_ = std::move(listener);
    }

    int listings = 0;

  private:
    class Set final : public platform::DiskInterfaceSet {
      public:
        explicit Set(std::vector<Disk> disks) : disks_(std::move(disks)) {}
        bool exists(std::size_t i) const override { return i < disks_.size(); }
        std::optional<std::string> interfacePath(std::size_t i) const override {
            return disks_.at(i).path;
        }
        std::optional<std::string> compatibleId(std::size_t) const override {
            return "USBSTOR\\Disk";
        }
        bool hasParent(std::size_t) const override { return true; }
        std::optional<std::string> parentDeviceId(std::size_t i) const override {
            return disks_.at(i).parentId;
        }
        std::optional<std::string> port(std::size_t i) const override { return disks_.at(i).port; }

      private:
        std::vector<Disk> disks_;
    };

    ChangeListener changeListener_;
};

const std::string kApplication = "USB\\VID_6E39&PID_7C15\\QP2612000001";
const std::string kOta = "USB\\VID_6E39&PID_7C15\\00000000EF32QP01";
const std::string kOther = "USB\\VID_4D7B&PID_1B40\\QP2612000002";
const std::string kStick = "USB\\VID_0781&PID_5567\\4C530001";
using Events = std::vector<DeviceEvent>;
using Disk = QuietBus::Disk;

struct Line {
    Line() {
        first.setListener([this](DeviceEvent event) { firstHeard.push_back(event); });
        second.setListener([this](DeviceEvent event) { secondHeard.push_back(event); });
    }

    Disk product{"/dev/sg241", kApplication, "1-1.2"};
    Disk other{"/dev/sg242", kOther, "1-1.3"};
    QuietBus bus{{product, other}};
    platform::terminal::PortHub hub{bus};
    platform::terminal::PortView first{hub, "1-1.2"}, second{hub, "1-1.3"};
    Events firstHeard, secondHeard;
};

std::vector<std::string> PathsOn(platform::DeviceSystem& view) {
    std::vector<std::string> paths;
    auto set = view.presentDiskInterfaces();
    for (std::size_t i = 0; set->exists(i); ++i) paths.push_back(set->interfacePath(i).value());
    return paths;
}

// A product restarts: it leaves and comes back with its other identity, on a new node or its
// old one; the changes are told as they happen or once the bus already shows both, once or
// twice each; or the removal goes untold and the product comes back on the node the hub holds
// for another port's disk. Only the ports concerned hear anything, once, and the hub never
// lists the bus to find out.
TEST(PortHub, EachChangeReachesThePortOfItsDiskOnly) {
    struct Case {
        const char* name;
        std::string backOn;  // the node the product comes back on
        bool late;           // the bus shows the product back before anything is told
        bool twice;          // every change is told twice
        bool removalTold;
        Events first, second;
    };
    const Events restart{DeviceEvent::Removal, DeviceEvent::Arrival};
    const Case cases[] = {
        {"in step, new node", "/dev/sg245", false, false, true, restart, {}},
        {"in step, same node", "/dev/sg241", false, false, true, restart, {}},
        {"late, new node", "/dev/sg245", true, false, true, restart, {}},
        {"late, same node", "/dev/sg241", true, false, true, restart, {}},
        {"twice, new node", "/dev/sg245", false, true, true, restart, {}},
        {"twice, same node", "/dev/sg241", true, true, true, restart, {}},
        {"untold, same node", "/dev/sg241", false, false, false, restart, {}},
        // The other port's disk left untold and the product has its node.
        {"untold, other port's node",
         "/dev/sg242",
         false,
         false,
         true,
         {DeviceEvent::Removal, DeviceEvent::Arrival},
         {DeviceEvent::Removal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        int listings = line.bus.listings;
        Disk back{c.backOn, kOta, "1-1.2"};
        if (c.late) line.bus.disks = {back, line.other};
        int times = c.twice ? 2 : 1;
        for (int i = 0; i < times && c.removalTold; ++i)
            line.bus.announce(DeviceEvent::Removal, line.product);
        for (int i = 0; i < times; ++i) line.bus.announce(DeviceEvent::Arrival, back);

        EXPECT_EQ(line.firstHeard, c.first);
        EXPECT_EQ(line.secondHeard, c.second);
        EXPECT_EQ(PathsOn(line.first), std::vector<std::string>{c.backOn});
        EXPECT_EQ(PathsOn(line.second), c.second.empty() ? std::vector<std::string>{line.other.path}
                                                         : std::vector<std::string>{});
        EXPECT_EQ(line.bus.listings, listings) << "no listing after the first";
    }
}

// A disk that arrives on a port no view watches yet makes a port; one that leaves its port
// empty takes it away. Opens go to the shared system only for the view's own port, checked
// against what the view classified or, for a plain open, its own last listing.
TEST(PortHub, PortsFollowTheChangesAndOpensStayOnTheirPort) {
    Line line;
    EXPECT_EQ(line.hub.ports(), (std::vector<std::string>{"1-1.2", "1-1.3"}));
    Disk stick{"/dev/sg243", kStick, "1-1.4"};
    line.bus.announce(DeviceEvent::Arrival, stick);
    EXPECT_EQ(line.hub.ports(), (std::vector<std::string>{"1-1.2", "1-1.3", "1-1.4"}));
    line.bus.announce(DeviceEvent::Removal, line.other);
    EXPECT_EQ(line.hub.ports(), (std::vector<std::string>{"1-1.2", "1-1.4"}));
    EXPECT_EQ(line.secondHeard, Events{DeviceEvent::Removal});
    EXPECT_EQ(line.firstHeard, Events{});

    EXPECT_FALSE(line.first.open(line.product.path).valid()) << "not listed by this view yet";
    EXPECT_FALSE(line.first.open(stick.path).valid());
    EXPECT_FALSE(line.first.openClassified(stick.path, {kStick, {}}).valid());
    EXPECT_TRUE(line.bus.opened.empty()) << "nothing opened for another port";
    PathsOn(line.first);
    // The stick takes the product's node before this view looks again.
    line.bus.announce(DeviceEvent::Removal, line.product);
    line.bus.announce(DeviceEvent::Arrival, {line.product.path, kStick, "1-1.2"});
    line.first.open(line.product.path);
    line.first.openClassified(line.product.path, {kOta, {}});
    EXPECT_EQ(line.bus.opened,
              (std::vector<std::string>{"/dev/sg241 as " + kApplication, "/dev/sg241 as " + kOta}));
}

// A backend that cannot tell which disk changed: the hub lists the bus again and every port
// hears the change, as every window does on the platform.
TEST(PortHub, AChangeWithoutItsDiskReachesEveryPort) {
    Line line;
    line.bus.tellsDisks = false;
    line.bus.disks.erase(line.bus.disks.begin());
    line.bus.announce(DeviceEvent::Removal, line.product);
    EXPECT_EQ(line.firstHeard, Events{DeviceEvent::Removal});
    EXPECT_EQ(line.secondHeard, Events{DeviceEvent::Removal});
    EXPECT_EQ(PathsOn(line.first), std::vector<std::string>{});
    EXPECT_EQ(line.hub.ports(), std::vector<std::string>{"1-1.3"});
}

}  // namespace
