// SPDX-License-Identifier: Apache-2.0
// A whole line run through the real backend: two products behind a hub, each updated in two
// stages by the dialog of its port, every command as SG_IO on its node and every restart as a
// removal and an arrival on the same port.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "frontend/line_run.h"
#include "frontend/options.h"
#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/product_on_testbed.h"
#include "linux/wait_helpers.h"
#include "platform/linux/linux_device_system.h"
#include "platform/scheduler.h"
#include "sim/scenario.h"
#include "sim/simulated_device_system.h"
#include "support/parsed_options.h"

namespace linux_testing {
namespace {

// Far beyond the removal of a node the test thread has been told about.
constexpr int kEventBoundMs = 5000;
// Far beyond the run; reached only if the line never ends.
constexpr int kLineBoundMs = 120000;

// The products' own clock, in real time like the line's dialogs: a restart brings a product
// back after its delay. Used under the products' guard only.
class BusClock final : public platform::Scheduler {
  public:
    std::uint64_t nowMs() const override {
        auto since = std::chrono::steady_clock::now() - start_;
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    void schedule(std::uint64_t delayMs, std::function<void()> work) override {
        due_.emplace(nowMs() + delayMs, std::move(work));
    }
    // Runs what is due; returns how long until the next work, -1 for none.
    int runDue() {
        while (!due_.empty() && due_.begin()->first <= nowMs()) {
            auto work = std::move(due_.begin()->second);
            due_.erase(due_.begin());
            work();
        }
        if (due_.empty()) return -1;
        return static_cast<int>(due_.begin()->first - nowMs());
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::multimap<std::uint64_t, std::function<void()>> due_;
};

class EventFd {
  public:
    EventFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~EventFd() { ::close(fd_); }
    int fd() const { return fd_; }
    void signal() const {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
    }
    void clear() const {
        std::uint64_t count;
        [[maybe_unused]] auto n = ::read(fd_, &count, sizeof count);
    }

  private:
    int fd_;
};

frontend::Options Parse(const std::vector<std::string>& args) {
    return testing_support::ParsedOptions(args);
}

std::vector<std::string> PortLines(const std::string& text, const std::string& port) {
    const std::string prefix = "[" + port + "] ";
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// On this backend the udev events come after the disks they announce are already listed, so
// most of them show no change when the hub reads them: a dialog that heard of them would judge
// its product again between its stages.
TEST(LineThroughSg, TwoProductsBehindAHubUpdateEachOnItsPort) {
    constexpr int kTickMs = 20;
    MockTestbed bed;
    bed.addUsbHub("1-1");
    std::mutex guard;  // the products, their bus and their clock
    BusClock clock;
    sim::SimulatedDeviceSystem bus;
    EventFd requestDone, lineDone;
    std::mutex removalMutex;
    std::condition_variable removedCv;
    std::uint64_t removals = 0;

    struct Place {
        const char* port;
        int firstNumber;
        const char* serial;
        const char* otaSerial;
    };
    const Place places[] = {{"1-1.2", 241, "QP2612000001", "00000000EF32QP01"},
                            {"1-1.3", 246, "QP2612000002", "00000000EF32QP02"}};
    std::vector<std::shared_ptr<sim::Product>> products;
    std::vector<std::unique_ptr<ProductOnTestbed>> attached;
    for (const Place& place : places) {
        sim::ProductOptions options;
        options.serial = place.serial;
        options.otaSerial = place.otaSerial;
        options.restartDelayMs = 3 * kTickMs;
        options.diskPath = "sim:/dev/sg" + std::to_string(place.firstNumber);
        std::string error;
        auto made = sim::makeScenario("application-old", bus, clock, error, options);
        ASSERT_TRUE(made && *made) << error;
        products.push_back(*made);
        // A product leaves the bus during the request that restarts it; that request returns
        // once its node is gone, as the node of a real product is gone by the time the tool
        // looks again.
        TestbedPlacement placement;
        placement.firstNumber = place.firstNumber;
        placement.port = place.port;
        placement.guard = &guard;
        placement.afterRequest = [&](bool left) {
            std::unique_lock lock(removalMutex);
            std::uint64_t wanted = removals + 1;
            requestDone.signal();
            if (left)
                removedCv.wait_for(lock, std::chrono::milliseconds(kEventBoundMs),
                                   [&] { return removals >= wanted; });
        };
        placement.removed = [&] {
            std::lock_guard lock(removalMutex);
            ++removals;
            removedCv.notify_all();
        };
        attached.push_back(std::make_unique<ProductOnTestbed>(bed, *made, placement));
        attached.back()->sync();
    }

    std::mutex diagnosticsMutex;
    std::vector<std::string> diagnostics;
    platform::linux_backend::LinuxDeviceSystemOptions deviceOptions;
    deviceOptions.diagnostics = [&](const platform::DeviceFailure& failure) {
        std::lock_guard lock(diagnosticsMutex);
        diagnostics.push_back(failure.text);
    };
    // The harness opens mocked nodes as they can be opened; the line itself uses its device
    // system only, opening through the hub's lock.
    LinuxDialog harness(deviceOptions);
    platform::linux_backend::LinuxDeviceSystem& devices = harness.devices;
    frontend::Options options =
        Parse({"--headless", "--all", "--update", "--tick-ms", std::to_string(kTickMs)});
    std::ostringstream out, err;
    int status = -1;
    std::thread line([&] {
        status = frontend::RunLine(options, devices, nullptr, out, err);
        lineDone.signal();
    });

    // The bus: a product that left during a request leaves the testbed; a restart that is due
    // brings it back, on its port.
    for (;;) {
        int nextMs = -1;
        {
            std::lock_guard lock(guard);
            nextMs = clock.runDue();
        }
        for (auto& product : attached) {
            // umockdev queues at most ten events for the line to read, and a disk that arrives
            // is six: the next change waits until the line has read the last one's.
            while (readable(devices.eventFd(), 0) && !readable(lineDone.fd(), 1)) {
            }
            product->sync();
        }
        pollfd watched[] = {{lineDone.fd(), POLLIN, 0}, {requestDone.fd(), POLLIN, 0}};
        int ready = ::poll(watched, 2, nextMs < 0 ? kLineBoundMs : nextMs);
        if (ready < 0 || (ready == 0 && nextMs < 0) || (watched[0].revents & POLLIN) != 0) break;
        requestDone.clear();
    }
    line.join();

    EXPECT_EQ(status, 0) << out.str() << err.str();
    EXPECT_EQ(err.str(), "");
    std::istringstream lines(out.str());
    for (std::string text; std::getline(lines, text);)
        EXPECT_TRUE(text.starts_with("[1-1.2] ") || text.starts_with("[1-1.3] ") ||
                    text.starts_with("== "))
            << text;
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const Place& place = places[i];
        SCOPED_TRACE(place.port);
        auto portLines = PortLines(out.str(), place.port);
        // The same dialog met the product in its OTA Code and finished the second stage.
        EXPECT_TRUE(Contains(portLines, std::string("SN:") + place.serial));
        EXPECT_TRUE(Contains(portLines, std::string("SN:") + place.otaSerial));
        EXPECT_TRUE(Contains(portLines, "Updat FW.... Update complete !!"));
        EXPECT_FALSE(Contains(portLines, "Updat FW.... FAIL !!"));
        std::lock_guard lock(guard);
        EXPECT_EQ(products[i]->bootSelection(), sim::CodeLocation::ApplicationCode);
    }
    EXPECT_NE(out.str().find("1-1.2  QP2612000001  100.1.0.0  100.2.0.0  complete"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("1-1.3  QP2612000002  100.1.0.0  100.2.0.0  complete"),
              std::string::npos);
    for (auto& product : attached) EXPECT_GT(product->requests(), 0);
    std::lock_guard lock(diagnosticsMutex);
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
}

}  // namespace
}  // namespace linux_testing
