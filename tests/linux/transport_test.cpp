// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "device/send_scsi_command.h"
#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/sg_responder.h"

namespace linux_testing {
namespace {

// The fill value is the byte the handler writes into data-in buffers. Positions past the transfer
// keep the index pattern the test wrote, so any stray write shows up.
constexpr std::uint8_t kFill = 0x5A;

// An Application Code product on a mocked sg node, opened through the real backend.
class SgTransport : public testing::Test {
  protected:
    // Members are built in declaration order: the testbed, the disk in it, the responder on the
    // disk's node, and then the harness. In destruction the responder therefore detaches before
    // the disk goes.
    SgTransport() : disk(bed.addUsbDisk(Usb("6e39", "7c15"))), responder(bed.get(), disk.devnode) {}

    // Opens the node the way the tool does: after a listing found the product on it.
    platform::DeviceHandle openProduct() {
        harness.devices.presentDiskInterfaces();
        return harness.devices.open(disk.devnode);
    }

    MockTestbed bed;
    MockDisk disk;
    SgResponder responder;
    LinuxDialog harness;
};

// dataIn is what the tool asks for; direction is the SG direction the header must then carry.
struct HeaderCase {
    const char* name;
    std::uint8_t cdbLength;
    std::uint8_t dataIn;
    std::uint32_t length;
    int direction;
};

// gtest prints the case by its name in failure messages.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class SgHeader : public SgTransport, public testing::WithParamInterface<HeaderCase> {};

// The header the driver receives, and the data moved each way.
TEST_P(SgHeader, CarriesTheRequest) {
    const HeaderCase& c = GetParam();
    // Each data-in buffer is filled with kFill, and every request reports all bytes moved.
    responder.setHandler([](platform::PassThroughRequest& request) {
        if (request.dataIn && request.dataBuffer)
            std::fill_n(request.dataBuffer, request.dataTransferLength, kFill);
        request.bytesTransferred = request.dataTransferLength;
        return SgAnswer{};
    });
    platform::DeviceHandle handle = openProduct();
    ASSERT_TRUE(handle.valid());

    // The buffer is 8 bytes longer than the transfer, and each byte holds its own index, so the
    // final loop can see that nothing beyond the length changed.
    std::vector<std::uint8_t> buffer(c.length + 8);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i);
    platform::PassThroughRequest request;
    // The whole CDB array is patterned, so for a short CDB only the first bytes may be sent: an
    // 11-byte CDB must arrive as 0xF0 through 0xFA.
    for (std::size_t i = 0; i < request.cdb.size(); ++i)
        request.cdb[i] = static_cast<std::uint8_t>(0xF0 + i);
    request.cdbLength = c.cdbLength;
    request.dataIn = c.dataIn;
    request.dataBuffer = buffer.data();
    request.dataTransferLength = c.length;
    // The bytes expected on the wire for data-out are taken before the call.
    std::vector<std::uint8_t> sent(buffer.begin(), buffer.begin() + c.length);

    ASSERT_TRUE(handle.passThrough(request));
    EXPECT_EQ(request.scsiStatus, 0);
    EXPECT_EQ(request.bytesTransferred, c.length);

    auto calls = responder.calls();
    ASSERT_EQ(calls.size(), 1u);
    const SgCall& call = calls[0];
    EXPECT_EQ(call.interfaceId, 'S');
    EXPECT_EQ(call.direction, c.direction);
    EXPECT_EQ(call.cmdLen, c.cdbLength);
    EXPECT_EQ(std::vector<std::uint8_t>(request.cdb.begin(), request.cdb.begin() + c.cdbLength),
              call.cdb);
    // The request leaves sense size and time-out alone, so both values come from the backend
    // itself.
    EXPECT_EQ(call.mxSbLen, 96u);
    EXPECT_EQ(call.timeoutMs, 30000u);
    EXPECT_EQ(call.dxferLen, c.length);
    if (c.direction == SG_DXFER_TO_DEV) {
        EXPECT_EQ(call.dataOut, sent);
    }
    // Only the first length bytes of a data-in buffer may carry kFill; for data-out and no-data
    // cases every byte must keep its index.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        bool filled = c.direction == SG_DXFER_FROM_DEV && i < c.length;
        ASSERT_EQ(buffer[i], filled ? kFill : static_cast<std::uint8_t>(i)) << "byte " << i;
    }
}

// NoDataAskedAsIn shows that data-in with zero length is sent as SG_DXFER_NONE. ShortCdbNoData
// checks an 11-byte CDB.
INSTANTIATE_TEST_SUITE_P(Requests, SgHeader,
                         testing::Values(HeaderCase{"DataIn", 16, 1, 64, SG_DXFER_FROM_DEV},
                                         HeaderCase{"DataOut", 16, 0, 2048, SG_DXFER_TO_DEV},
                                         HeaderCase{"NoDataAskedAsIn", 16, 1, 0, SG_DXFER_NONE},
                                         HeaderCase{"ShortCdbNoData", 11, 1, 0, SG_DXFER_NONE}),
                         [](const testing::TestParamInfo<HeaderCase>& info) {
                             return info.param.name;
                         });

// A refused vendor command comes back as it does through usb-storage: the ioctl succeeds with
// CHECK CONDITION and fixed sense data. The request completed; the status and the sense data
// reach the caller.
TEST_F(SgTransport, CheckConditionCompletesWithStatusAndSense) {
    // With bytes 0, 2, 7 and 12 set, the responder writes 13 sense bytes and raises the sense
    // flag.
    responder.setHandler([](platform::PassThroughRequest& request) {
        request.scsiStatus = platform::kScsiStatusCheckCondition;
        request.sense[0] = 0x70;
        request.sense[2] = 0x05;
        request.sense[7] = 0x0A;
        request.sense[12] = 0x20;
        return SgAnswer{};
    });
    platform::DeviceHandle handle = openProduct();
    std::uint8_t reply[64] = {};
    platform::PassThroughRequest request;
    // Only the first two CDB bytes are set; the rest stay zero, and all 16 are sent.
    request.cdb = {0xFF, 0x62};
    request.cdbLength = 16;
    request.dataIn = 1;
    request.dataBuffer = reply;
    request.dataTransferLength = sizeof reply;

    // The ioctl itself succeeded, so passThrough reports success even though the status is CHECK
    // CONDITION.
    EXPECT_TRUE(handle.passThrough(request));
    EXPECT_EQ(request.scsiStatus, platform::kScsiStatusCheckCondition);
    EXPECT_EQ(request.sense[0], 0x70);
    EXPECT_EQ(request.sense[2], 0x05);
    EXPECT_EQ(request.sense[12], 0x20);
    // The handler never sets bytesTransferred, so the value answer() started with comes back
    // through resid, and the caller sees 0 moved.
    EXPECT_EQ(request.bytesTransferred, 0u);
}

// lines holds the log lines the command adds, and requests holds how many SG_IO requests reached
// the responder.
struct OutcomeCase {
    const char* name;
    // Answers the n-th request (from 0).
    std::function<SgAnswer(platform::PassThroughRequest&, int)> answer;
    bool succeeds;
    std::vector<std::string> lines;
    std::size_t requests;
    // Said on the terminal: one line per failed attempt that failed in the transport.
    std::vector<std::string> reasons;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class SgOutcome : public SgTransport, public testing::WithParamInterface<OutcomeCase> {};

// What the tool makes of each way a request can end, through its own transport, and what the
// user is told on the terminal about the failures a device status does not explain.
TEST_P(SgOutcome, ReachesTheTool) {
    const OutcomeCase& c = GetParam();
    // The handler runs on umockdev's thread and is captured by reference, so the counter is
    // atomic.
    std::atomic<int> n{0};
    responder.setHandler([&](platform::PassThroughRequest& request) {
        int index = n++;
        // By default every request moves all its bytes, so only each case's answer decides whether
        // it fails.
        request.bytesTransferred = request.dataTransferLength;
        return c.answer(request, index);
    });
    CQuillPCISPDlg& dlg = harness.start();
    // Log lines written during start() are excluded, so only the command's own lines are compared.
    std::size_t before = harness.logLines().size();
    platform::DeviceHandle handle = openProduct();
    std::uint8_t cdb[16] = {0xFF, 0x62, 0x23};
    std::uint8_t reply[64] = {};

    EXPECT_EQ(
        SendSCSICommand(dlg.Channel(handle), cdb, 16, reply, sizeof reply, SCSI_IOCTL_DATA_IN),
        c.succeeds);
    auto lines = harness.logLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              c.lines);
    // A failure that is retried reaches the responder three times; a failure that must not be
    // resent reaches it once.
    EXPECT_EQ(responder.calls().size(), c.requests);
    EXPECT_EQ(harness.diagnostics, c.reasons);
}

// The number in each line matches the SCSI status the case leaves: 0x2 only for CHECK CONDITION,
// 0x0 for transport failures and short reads.
const std::string kFail0 = "SendSCSICommand FAIL : >0x0<";
const std::string kFail2 = "SendSCSICommand FAIL : >0x2<";
// Each message names the node the fixture's disk appears as.
const std::string kUnplugged =
    "quill-pcisp: /dev/sg250: request failed: the USB transfer failed — the device was "
    "unplugged, or the cable or port is faulty (host status 0x07)";
const std::string kTimedOut =
    "quill-pcisp: /dev/sg250: request failed: no answer within the time-out — the device "
    "stopped responding; unplug the device and plug it in again (driver status 0x06)";
const std::string kNoAnswerInTime =
    "quill-pcisp: /dev/sg250: request failed: no answer in time — the device stopped "
    "responding; unplug the device and plug it in again (host status 0x03)";
const std::string kGone =
    "quill-pcisp: /dev/sg250: request failed: the device is gone — it was unplugged or has "
    "restarted";
const std::string kInterrupted =
    "quill-pcisp: /dev/sg250: request failed: interrupted while the device had the request; "
    "it is not sent again, nor anything after it";
const std::string kNotAfterInterrupted =
    "quill-pcisp: /dev/sg250: request not sent: an earlier request was interrupted and its "
    "outcome is unknown; unplug the device and plug it in again";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SgOutcome,
    testing::Values(OutcomeCase{"Good", [](auto&, int) { return SgAnswer{}; }, true, {}, 1, {}},
                    OutcomeCase{"RecoveredErrorSenseWithGoodStatus",
                                [](platform::PassThroughRequest& r, int) {
                                    // Sense data with GOOD status does not fail the request: one
                                    // attempt, no lines.
                                    r.sense[0] = 0x70;
                                    r.sense[2] = 0x01;
                                    return SgAnswer{};
                                },
                                true,
                                {},
                                1,
                                {}},
                    OutcomeCase{"CheckCondition",
                                [](platform::PassThroughRequest& r, int) {
                                    // A device status explains this failure, so it is retried
                                    // three times without any diagnostic.
                                    r.scsiStatus = platform::kScsiStatusCheckCondition;
                                    r.bytesTransferred = 0;
                                    r.sense[0] = 0x70;
                                    r.sense[2] = 0x05;
                                    r.sense[12] = 0x20;
                                    return SgAnswer{};
                                },
                                false,
                                {kFail2, kFail2, kFail2},
                                3,
                                {}},
                    OutcomeCase{"HostAdapterError",
                                [](auto&, int) {
                                    // A host error is retried three times, and the user is told on
                                    // each attempt.
                                    SgAnswer a;
                                    a.hostStatus = 0x07;  // DID_ERROR
                                    return a;
                                },
                                false,
                                {kFail0, kFail0, kFail0},
                                3,
                                {kUnplugged, kUnplugged, kUnplugged}},
                    // A request that timed out may still be running in the device: it is
                    // not sent again.
                    OutcomeCase{"DriverTimeout",
                                [](auto&, int) {
                                    // Unlike the host error, a time-out is tried only once.
                                    SgAnswer a;
                                    a.driverStatus = 0x06;  // DRIVER_TIMEOUT
                                    return a;
                                },
                                false,
                                {kFail0},
                                1,
                                {kTimedOut}},
                    OutcomeCase{"HostTimeout",
                                [](auto&, int) {
                                    SgAnswer a;
                                    a.hostStatus = 0x03;  // DID_TIME_OUT
                                    return a;
                                },
                                false,
                                {kFail0},
                                1,
                                {kNoAnswerInTime}},
                    OutcomeCase{"ShortRead",
                                [](platform::PassThroughRequest& r, int) {
                                    // Four bytes short gives a resid of 4. The tool fails and
                                    // retries three times, but prints no diagnostic.
                                    r.bytesTransferred = r.dataTransferLength - 4;
                                    return SgAnswer{};
                                },
                                false,
                                {kFail0, kFail0, kFail0},
                                3,
                                {}},
                    OutcomeCase{"DeviceGoneDuringTransfer",
                                [](auto&, int) {
                                    // The ioctl itself fails with ENODEV; each of the three
                                    // attempts reaches the responder and is reported.
                                    SgAnswer a;
                                    a.error = ENODEV;
                                    return a;
                                },
                                false,
                                {kFail0, kFail0, kFail0},
                                3,
                                {kGone, kGone, kGone}},
                    // The kernel may still carry out an interrupted request: neither it nor
                    // anything after it is sent again on that connection.
                    OutcomeCase{"InterruptedRequestIsNeverResent",
                                [](auto&, int n) {
                                    // Only the first request fails. The next two attempts are
                                    // refused by the tool before any ioctl, so there is one
                                    // request but three log lines and three diagnostics.
                                    SgAnswer a;
                                    if (n == 0) a.error = EINTR;
                                    return a;
                                },
                                false,
                                {kFail0, kFail0, kFail0},
                                1,
                                {kInterrupted, kNotAfterInterrupted, kNotAfterInterrupted}}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace linux_testing
