// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/headless_run.h"
#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/sg_responder.h"
#include "platform/stop_signals.h"
#include "platform/terminal/terminal_waiter.h"
#include "sim/scenario.h"

namespace linux_testing {
namespace {

constexpr std::uint8_t kEraseEf64Main = 0x52;

// The stop a test's signal leaves behind must not refuse the next test's requests.
struct ClearStopAfterwards {
    ~ClearStopAfterwards() { platform::clearStopSignal(); }
};

std::string interruptedLine(int signal) {
    return std::string("quill-pcisp: /dev/sg250: interrupted (") +
           (signal == SIGINT ? "SIGINT" : "SIGTERM") + "): request not sent";
}

// The signals a thread holds back, as the kernel shows them.
std::uint64_t blockedSignals(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    ADD_FAILURE() << "no SigBlk line for thread " << thread;
    return 0;
}

class SignalDuringRequest : public testing::TestWithParam<int> {};

// The user's signal arrives while the device has a request. The request is neither cut short
// nor sent again: it completes once. The signal is acted on after it: the next request is
// not sent, and the terminal is told why. While the request is with the device, no signal
// that could interrupt it, or restart it as a new request, gets through.
TEST_P(SignalDuringRequest, RequestCompletesOnceAndNothingFollows) {
    int signal = GetParam();
    ClearStopAfterwards clear;
    MockTestbed bed;
    MockDisk disk = bed.addUsbDisk(Usb("6e39", "7c15"));
    pthread_t caller = ::pthread_self();
    pid_t callerThread = ::gettid();
    std::atomic<std::uint64_t> heldDuringRequest{0};
    SgResponder responder(bed.get(), disk.devnode, [&](platform::PassThroughRequest& request) {
        // The handler runs on umockdev's thread while the caller waits in SG_IO.
        heldDuringRequest = blockedSignals(callerThread);
        ::pthread_kill(caller, signal);
        request.bytesTransferred = request.dataTransferLength;
        return SgAnswer{};
    });
    LinuxDialog harness;
    platform::terminal::TerminalWaiter waiter(harness.devices);  // the terminal's handlers
    harness.devices.presentDiskInterfaces();
    platform::DeviceHandle handle = harness.devices.open(disk.devnode);
    ASSERT_TRUE(handle.valid());
    std::uint8_t reply[64] = {};
    platform::PassThroughRequest request;
    request.cdb = {0xFF, 0x62};
    request.cdbLength = 16;
    request.dataIn = 1;
    request.dataBuffer = reply;
    request.dataTransferLength = sizeof reply;

    EXPECT_TRUE(handle.passThrough(request));
    EXPECT_EQ(request.bytesTransferred, sizeof reply);
    EXPECT_EQ(waiter.quitSignal(), signal);
    EXPECT_FALSE(handle.passThrough(request));
    EXPECT_EQ(responder.calls().size(), 1u);
    EXPECT_EQ(harness.diagnostics, std::vector<std::string>{interruptedLine(signal)});
    for (int held :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGUSR1, SIGALRM, SIGCHLD, SIGWINCH})
        EXPECT_NE(heldDuringRequest & (1ull << (held - 1)), 0u) << "signal " << held;
    EXPECT_EQ(blockedSignals(callerThread) & (1ull << (SIGINT - 1)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringRequest, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

class InterruptedTerminalUpdate : public testing::TestWithParam<int> {};

// `quill-pcisp --headless --update` on a product in its OTA Code; the user's signal comes while
// the device erases EF64. The erase is sent once and nothing after it; the update takes its
// FAIL path with the device closed, and the run ends with the signal's status.
TEST_P(InterruptedTerminalUpdate, EndsBetweenRequestsWithTheDeviceClosed) {
    int signal = GetParam();
    ClearStopAfterwards clear;
    MockTestbed bed;
    std::vector<int> fds;
    platform::linux_backend::LinuxDeviceSystemOptions options;
    options.openNode = [&](const char* path, int flags) {
        int fd = ::open(path, flags);
        fds.push_back(fd);
        return fd;
    };
    LinuxDialog harness(options);
    sim::SimulatedDeviceSystem bus;
    std::string error;
    auto made = sim::makeScenario("ota", bus, harness.windows, error);
    ASSERT_TRUE(made && *made) << error;
    std::shared_ptr<sim::Product> product = *made;
    std::string id = product->parentDeviceId();
    MockDisk disk = bed.addUsbDisk(Usb("6e39", "7c15", id.substr(id.rfind('\\') + 1)));
    pthread_t caller = ::pthread_self();
    std::atomic<int> erases{0};
    std::atomic<int> afterErase{0};
    SgResponder node(bed.get(), disk.devnode, [&](platform::PassThroughRequest& request) {
        if (erases > 0) ++afterErase;
        if (request.cdb[1] == kEraseEf64Main && erases++ == 0) ::pthread_kill(caller, signal);
        SgAnswer answer;
        if (!product->passThrough(request)) answer.error = ENODEV;
        return answer;
    });

    frontend::Options run;
    run.headless = true;
    run.update = true;
    run.tickMs = 1;
    std::ostringstream out, err;
    int status = frontend::RunHeadless(run, harness.devices, nullptr, out, err);

    EXPECT_EQ(status, 128 + signal) << out.str();
    EXPECT_EQ(erases, 1);
    EXPECT_EQ(afterErase, 0);
    EXPECT_NE(out.str().find("Updat FW.... FAIL !!"), std::string::npos) << out.str();
    // Said once on the terminal (the run's stderr), however many attempts were refused; the
    // output ends by saying the run was interrupted.
    EXPECT_EQ(err.str(), interruptedLine(signal) + "\n");
    std::string last = out.str().substr(out.str().rfind('\n', out.str().size() - 2) + 1);
    EXPECT_EQ(last,
              std::string("== interrupted: ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + "\n");
    ASSERT_FALSE(fds.empty());
    for (int fd : fds) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "descriptor " << fd << " open";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedTerminalUpdate, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
}  // namespace linux_testing
