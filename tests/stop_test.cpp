// SPDX-License-Identifier: Apache-2.0
// The stop a user's SIGINT or SIGTERM asks for, as every device system honours it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/stop_signals.h"
#include "sim/scenario.h"
#include "sim/simulated_device_system.h"
#include "support/manual_scheduler.h"

namespace {

// The stop a test leaves behind must not refuse the next test's requests.
struct ClearStopAfterwards {
    ~ClearStopAfterwards() { platform::clearStopSignal(); }
};

// Signals are held back before the stop is read: one handled before the gate stops the
// request, one that comes while the gate is open is handled only after the request.
TEST(RequestGate, SeesAStopBeforeItAndHoldsBackASignalDuringIt) {
    ClearStopAfterwards clear;
    platform::StopSignalHandlers handlers;
    {
        platform::RequestGate gate;
        EXPECT_EQ(gate.stopSignal(), 0);
        ::raise(SIGINT);
        EXPECT_EQ(platform::stopSignalReceived(), 0) << "handled while the request was out";
    }
    EXPECT_EQ(platform::stopSignalReceived(), SIGINT);
    platform::RequestGate next;
    EXPECT_EQ(next.stopSignal(), SIGINT);
}

// The simulated product is stopped as real hardware is: after the stop nothing reaches it,
// each refused request says it was interrupted, and the terminal is told once per open device.
TEST(SimulatedStop, RefusesEveryRequestAfterAStopAndSaysSoOnce) {
    ClearStopAfterwards clear;
    std::vector<std::string> lines;
    sim::SimulatedDeviceSystem bus(
        [&](const platform::DeviceFailure& failure) { lines.push_back(failure.text); });
    testing_support::ManualScheduler scheduler;
    std::string error;
    auto made = sim::makeScenario("ota", bus, scheduler, error);
    ASSERT_TRUE(made && *made) << error;
    sim::Product& product = **made;
    product.trace().keep(sim::RequestTrace::Keep::Requests);
    platform::DeviceHandle handle = bus.open(product.options().diskPath);
    ASSERT_TRUE(handle.valid());
    std::uint8_t reply[64] = {};
    platform::PassThroughRequest request;
    request.cdb = {0xFF, 0x62, 0x23};
    request.cdbLength = 16;
    request.dataIn = 1;
    request.dataBuffer = reply;
    request.dataTransferLength = sizeof reply;
    ASSERT_TRUE(handle.passThrough(request));

    platform::noteStopSignal(SIGTERM);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(handle.passThrough(request));
        EXPECT_EQ(request.failure, platform::FailureKind::Interrupted);
    }
    EXPECT_EQ(product.trace().entries().size(), 1u);
    EXPECT_EQ(bus.requestCount(product.options().diskPath), 1u);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "quill-pcisp: sim:/dev/sg240: interrupted (SIGTERM): request not sent"});
}

}  // namespace
