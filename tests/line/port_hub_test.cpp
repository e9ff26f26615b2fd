// SPDX-License-Identifier: Apache-2.0
// Which port's dialog hears a device change, when the events come in step with the disks and
// when they come after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/port_hub.h"
#include "platform/terminal/port_view.h"

namespace {

using platform::DeviceEvent;

// A bus whose disks change without a word; the test announces the events when it likes.
class QuietBus final : public platform::DeviceSystem {
  public:
    struct Disk {
        std::string path, parentId, port;
    };

    explicit QuietBus(std::vector<Disk> present) : disks(std::move(present)) {}

    std::vector<Disk> disks;

    void announce(DeviceEvent event) {
        if (listener_) listener_(event);
    }

    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override {
        return std::make_unique<Set>(disks);
    }
    platform::DeviceHandle open(const std::string&) override { return {}; }
    void setListener(Listener listener) override { listener_ = std::move(listener); }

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

    Listener listener_;
};

const std::string kApplication = "USB\\VID_6E39&PID_7C15\\QP2612000001";
const std::string kOta = "USB\\VID_6E39&PID_7C15\\00000000EF32QP01";
const std::string kOther = "USB\\VID_4D7B&PID_1B40\\QP2612000002";
using Events = std::vector<DeviceEvent>;

struct Line {
    Line() {
        first.setListener([this](DeviceEvent event) { firstHeard.push_back(event); });
        second.setListener([this](DeviceEvent event) { secondHeard.push_back(event); });
    }

    QuietBus bus{{{"/dev/sg241", kApplication, "1-1.2"}, {"/dev/sg242", kOther, "1-1.3"}}};
    platform::terminal::PortHub hub{bus};
    platform::terminal::PortView first{hub, "1-1.2"}, second{hub, "1-1.3"};
    Events firstHeard, secondHeard;
};

TEST(PortHub, AProductComingBackAsAnotherIsItsPortsChangeOnly) {
    struct Case {
        const char* name;
        std::string backOn;  // the node the product comes back on
        bool eventsLate;     // both events come once the product is back
    };
    const Case cases[] = {
        {"in step, new node", "/dev/sg245", false},
        {"in step, same node", "/dev/sg241", false},
        {"late, new node", "/dev/sg245", true},
        {"late, same node", "/dev/sg241", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.bus.disks.erase(line.bus.disks.begin());
        if (!c.eventsLate) line.bus.announce(DeviceEvent::Removal);
        line.bus.disks.push_back({c.backOn, kOta, "1-1.2"});
        if (c.eventsLate) line.bus.announce(DeviceEvent::Removal);
        line.bus.announce(DeviceEvent::Arrival);

        EXPECT_EQ(line.firstHeard, (Events{DeviceEvent::Removal, DeviceEvent::Arrival}));
        EXPECT_EQ(line.secondHeard, Events{});
        // A change no port shows still reaches every port, once the late events are used up.
        line.bus.announce(DeviceEvent::Arrival);
        EXPECT_EQ(line.firstHeard.size(), 3u);
        EXPECT_EQ(line.secondHeard, Events{DeviceEvent::Arrival});
    }
}

}  // namespace
