// SPDX-License-Identifier: Apache-2.0
// The transport, the vendor commands and a programming procedure on their own: a stand-in
// connection and a log sink, no dialog and no window system.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "device/send_isp_command.h"
#include "device/send_scsi_command.h"
#include "flash/ef64_procedure.h"
#include "flash/flash_step.h"

namespace {

// How the stand-in answers one request.
struct Answer {
    // A false completed makes passThrough report the request as not done; the transport cases
    // below expect each such attempt logged as >0x0<.
    bool completed = true;
    std::uint8_t status = platform::kScsiStatusGood;
    // When empty, passThrough reports the request's whole dataTransferLength as moved; a number
    // here makes the reply short, e.g. 10 bytes.
    std::optional<std::uint32_t> bytes;  // all of them when not given
};

// Answers from a script, GOOD for everything past its end; keeps every CDB it was given.
class ScriptedConnection final : public platform::DeviceConnection {
  public:
    // sent is held by reference and must outlive the connection; Bench declares sent before
    // device, so it is built first and destroyed last.
    explicit ScriptedConnection(std::deque<Answer> script,
                                std::vector<std::vector<std::uint8_t>>& sent)
        : script_(std::move(script)), sent_(sent) {}

    // Records the first cdbLength CDB bytes before answering, so even a failed attempt counts as
    // sent. Each call consumes one script entry; once the script is empty, a default Answer
    // (completed, GOOD, full length) is used.
    bool passThrough(platform::PassThroughRequest& request) override {
        sent_.emplace_back(request.cdb.begin(), request.cdb.begin() + request.cdbLength);
        Answer answer;
        if (!script_.empty()) {
            answer = script_.front();
            script_.pop_front();
        }
        request.scsiStatus = answer.status;
        request.bytesTransferred = answer.bytes.value_or(request.dataTransferLength);
        return answer.completed;
    }

  private:
    std::deque<Answer> script_;
    std::vector<std::vector<std::uint8_t>>& sent_;
};

// Keeps every logged line in order, so tests can compare whole logs.
struct Lines final : LogSink {
    void LogAppend(std::string line) override { lines.push_back(std::move(line)); }
    std::vector<std::string> lines;
};

// Counts progress advances: five for a full EF64 procedure, none when it refuses to start.
struct Steps final : ProgressSink {
    void ProgressAdvance() override { ++count; }
    int count = 0;
};

// One scripted device, the reply buffer and the log per test, so every case starts with nothing
// sent and nothing logged.
struct Bench {
    explicit Bench(std::deque<Answer> script = {})
        : device(std::make_unique<ScriptedConnection>(std::move(script), sent)) {}
    // Builds a fresh IspChannel from the device handle, the reply buffer's address and the log on
    // each call.
    IspChannel channel() { return {device, reply.data(), log}; }

    std::vector<std::vector<std::uint8_t>> sent;
    platform::DeviceHandle device;
    // 0x10200 bytes (66048), the same length as the EF64 main image in the procedure test.
    std::array<std::uint8_t, 0x10200> reply{};
    Lines log;
};

// The number between > and < is the status the transport logs: 0x0 for an attempt that did not
// complete or came back short, 0x2 for CHECK CONDITION.
const std::string kFail0 = "SendSCSICommand FAIL : >0x0<";
const std::string kFail2 = "SendSCSICommand FAIL : >0x2<";

TEST(Channel, TransportAttemptsThreeTimesAndLogsEachFailure) {
    struct Case {
        const char* what;
        std::deque<Answer> script;
        const IspCommand* command;
        bool result;
        std::size_t attempts;
        std::vector<std::string> lines;
    };
    const Answer notCompleted{false, platform::kScsiStatusGood, std::nullopt};
    const Answer checkCondition{true, platform::kScsiStatusCheckCondition, std::nullopt};
    const Answer shortReply{true, platform::kScsiStatusGood, 10};
    // Two lost attempts and then a default GOOD answer succeed on the third, so three CDBs are
    // sent and two lines logged. A short reply fails READ_FW_INFO on all three attempts, because
    // its reply is read, but MASK_QUERY passes on the first, because its reply is not read.
    const Case cases[] = {
        {"first attempt", {}, &ISP_CMD_READ_FW_INFO, true, 1, {}},
        {"two lost",
         {notCompleted, notCompleted},
         &ISP_CMD_SELECT_AES_KEY,
         true,
         3,
         {kFail0, kFail0}},
        {"three rejected",
         {checkCondition, checkCondition, checkCondition},
         &ISP_CMD_CHECKSUM_EF64_MAIN,
         false,
         3,
         {kFail2, kFail2, kFail2}},
        {"short reply read",
         {shortReply, shortReply, shortReply},
         &ISP_CMD_READ_FW_INFO,
         false,
         3,
         {kFail0, kFail0, kFail0}},
        {"short reply never read", {shortReply}, &ISP_CMD_MASK_QUERY, true, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own Bench, so attempt counts and log lines never carry over between
        // cases.
        Bench bench(c.script);
        EXPECT_EQ(SendIspCommand(bench.channel(), *c.command), c.result);
        EXPECT_EQ(bench.sent.size(), c.attempts);
        EXPECT_EQ(bench.log.lines, c.lines);
    }
}

// Both calls are refused before any request reaches the connection, and only one no-data-buffer
// line is logged between them.
TEST(Channel, NothingIsSentWithoutTheDataACommandNeeds) {
    Bench bench;
    // The remaining bytes stay zero; the 4-byte length with a null data-out buffer is what gets
    // the call refused.
    std::uint8_t cdb[16]{0xFF, 0x29};
    EXPECT_FALSE(SendSCSICommand(bench.channel(), cdb, 16, nullptr, 4, SCSI_IOCTL_DATA_OUT));
    EXPECT_FALSE(SendIspCommand(bench.channel(), ISP_CMD_PROGRAM_EF32_0_MAIN, Tail::Sequence));
    EXPECT_TRUE(bench.sent.empty());
    EXPECT_EQ(bench.log.lines, std::vector<std::string>{"SendSCSICommand FAIL : no data buffer"});
}

TEST(Channel, AFlashStepLogsItsLineAndFailOnAFailedCommand) {
    const Answer lost{false, platform::kScsiStatusGood, std::nullopt};
    Bench bench({lost, lost, lost});
    // FlashStep logs its caption first, then the transport's three failures, then FAIL. once the
    // command has failed.
    EXPECT_FALSE(FlashStep(bench.channel(), "Erase EF64*8 Main Memory", ISP_CMD_ERASE_EF64_MAIN,
                           Tail::Zero));
    EXPECT_EQ(bench.log.lines, (std::vector<std::string>{"Erase EF64*8 Main Memory", kFail0, kFail0,
                                                         kFail0, "FAIL."}));
    ASSERT_EQ(bench.sent.size(), 3u);
    // Byte 1 of each CDB is the command code; the EF64 erase sends 0x52, which is also the first
    // code the procedure test expects.
    EXPECT_EQ(bench.sent[0][1], 0x52);
}

TEST(Channel, Ef64ProcedureSendsItsDialectAndNothingWithoutAnImage) {
    // The images only need to exist and be long enough: main is 0x10200 bytes, info 0x280.
    std::vector<std::uint8_t> main(0x10200, 0x11), info(0x200 + 0x80, 0x22);
    {
        Bench bench;
        Steps steps;
        EXPECT_TRUE(
            RunEf64Procedure(bench.channel(), steps, main.data(), info.data(), kMaskOtaDialect));
        std::vector<std::uint8_t> opcodes;
        for (const auto& cdb : bench.sent) opcodes.push_back(cdb[1]);
        // Nine requests in this order, with 0x62 twice, while steps.count below is only five.
        EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{0x52, 0x53, 0x62, 0x5A, 0x58, 0x62, 0x5B,
                                                      0x59, 0x56}));
        EXPECT_EQ(steps.count, 5);
        // The jump step's caption is the last line logged, so nothing is logged after the final
        // request.
        EXPECT_EQ(bench.log.lines.back(), "Jump to EFlash 64*8");
    }
    {
        Bench bench;
        Steps steps;
        EXPECT_FALSE(
            RunEf64Procedure(bench.channel(), steps, main.data(), nullptr, kProtectDialect));
        EXPECT_TRUE(bench.sent.empty());
        EXPECT_EQ(bench.log.lines,
                  (std::vector<std::string>{"Image EF64_Info not loaded, nothing sent.", "FAIL."}));
        EXPECT_EQ(steps.count, 0);
    }
}

}  // namespace
