// SPDX-License-Identifier: Apache-2.0
// Whole runs of quill-pcisp recorded with --record and run again with --replay: the same log,
// request trace and exit status; a changed build stops at the first request that differs; a
// file that is not a usable recording is refused before anything runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/record/replay_device_system.h"
#include "session_files.h"
#include "support/tool_child.h"

using namespace platform::record;

namespace {

// The status stays -1 when the tool did not exit normally, as when a signal ended it.
struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Text(const std::string& path) {
    auto bytes = record_test::ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Runs the tool through the shell with stdin from /dev/null and stdout and stderr sent to files in
// the folder; those files are overwritten on each call, so an Outcome holds only that run's
// output. WIFEXITED guards WEXITSTATUS, which has no meaning for a process ended by a signal.
Outcome Quill(const record_test::TempFolder& folder, const std::string& args) {
    std::string command = std::string(QUILL_PCISP) + " " + args + " </dev/null >" +
                          folder.file("out") + " 2>" + folder.file("err");
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Text(folder.file("out")),
            Text(folder.file("err"))};
}

// std::getline yields no empty last element after a final newline, so outputs that differ only in
// that trailing newline compare equal.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file the reader refuses is reported as a non-fatal failure and gives an empty Recording, so
// the test goes on to its other checks.
Recording Read(const std::string& path) {
    auto read = readRecordingFile(path);
    if (auto* problem = std::get_if<std::string>(&read)) {
        ADD_FAILURE() << *problem;
        return {};
    }
    return std::get<Recording>(read);
}

// Starts the tool, sends `signal` once its stdout shows `trigger` and waits for it; its exit
// status.
int InterruptAt(const std::string& trigger, const std::vector<std::string>& args,
                const std::string& out, int signal) {
    // Reads the tool's stdout line by line until it closes; the signal goes out once, the first
    // time the collected text contains the trigger, and reading goes on afterwards so everything
    // the tool prints while stopping is kept.
    test_support::ToolChild tool(QUILL_PCISP, args);
    std::string text;
    bool sent = false;
    for (std::string line; tool.readLine(line);) {
        text += line + "\n";
        if (!sent && text.find(trigger) != std::string::npos) {
            tool.signal(signal);
            sent = true;
        }
    }
    // Collects any last output that readLine did not return, then closes the pipe before waiting
    // for the exit status.
    text += tool.readRest();
    tool.closePipe();
    int status = tool.wait();
    // The captured stdout is saved to `out` so the test can compare it with the replay's.
    record_test::WriteBytes(out, std::vector<std::uint8_t>(text.begin(), text.end()));
    return status;
}

}  // namespace

TEST(RecordReplay, ARecordedRunReplaysToTheSameLogTraceAndStatus) {
    struct Case {
        const char* args;
        int status;
    };
    // Each case names the exit status its run must end with; faults injected into named steps give
    // the non-zero statuses, and simulating no device gives 3.
    const Case cases[] = {
        {"--simulate application-old --update", 0},  // two stages, a restart between
        {"--simulate mask0210 --update", 0},
        {"--simulate ota --update --fault CHECKSUM_EF64_MAIN:check-condition", 1},
        {"--simulate application-old --update --fault PROGRAM_EF32_0_MAIN:unplug", 1},
        {"--simulate application-old --update --fault READ_FW_INFO:timeout", 4},
        {"--simulate application-current --update --fault JUMP_EF32:transport:2", 2},
        {"--simulate none --update", 3},
        {"--simulate application-old --update --json", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        record_test::TempFolder folder;
        std::string file = folder.file("session.rec");
        Outcome recorded = Quill(
            folder, std::string("--headless --tick-ms 2 --trace ") + c.args + " --record " + file);
        EXPECT_EQ(recorded.status, c.status) << recorded.err;
        // The replay is given --json only when the recorded run had it, so both runs print in the
        // same form.
        std::string json = std::string(c.args).find("--json") != std::string::npos ? " --json" : "";
        Outcome replayed = Quill(folder, "--replay " + file + " --trace" + json);
        EXPECT_EQ(replayed.status, recorded.status) << replayed.err;
        EXPECT_EQ(Lines(replayed.out), Lines(recorded.out));
        EXPECT_EQ(Lines(replayed.err), Lines(recorded.err));
        // Every case except the one expecting status 3 must show a request beginning FF 62 in its
        // output, so those runs reached the device.
        if (c.status != 3) {
            EXPECT_NE((recorded.err + recorded.out).find("FF 62"), std::string::npos);
        }

        // The recording must carry the product family and a kernel description, and its last entry
        // must be an End holding the run's exit status; std::get throws if that entry is of
        // another kind, which fails the test.
        Recording recording = Read(file);
        EXPECT_EQ(recording.header.family, kProductFamily);
        EXPECT_NE(recording.header.kernel, "");
        EXPECT_EQ(std::get<End>(recording.entries.back().what).exitStatus, c.status);
    }
}

TEST(RecordReplay, AnInterruptedRunLeavesAWholeRecordingThatEndsTheSameWay) {
    struct Case {
        const char* trigger;
        std::vector<std::string> args;
        int signal;
    };
    // `waiting` runs without --update and is stopped once the Ready banner appears; `updating`
    // runs an update slowly enough to be stopped in the middle.
    const std::vector<std::string> waiting = {"--headless", "--simulate", "application-old",
                                              "--tick-ms", "5"};
    // With the eFlash's own times the update is long enough to be cut in the middle.
    const std::vector<std::string> updating = {
        "--headless", "--simulate", "application-old", "--simulate-timing", "realistic",
        "--tick-ms",  "20",         "--update"};
    const Case cases[] = {{"== banner: Ready", waiting, SIGINT},
                          {"== banner: Ready", waiting, SIGTERM},
                          {"== banner: Updating", updating, SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trigger) + " " + std::to_string(c.signal));
        record_test::TempFolder folder;
        std::string file = folder.file("session.rec");
        auto args = c.args;
        args.insert(args.end(), {"--record", file});
        int status = InterruptAt(c.trigger, args, folder.file("recorded"), c.signal);
        // A run ended by a signal exits with 128 plus the signal's number, e.g. 130 for SIGINT and
        // 143 for SIGTERM on Linux.
        EXPECT_EQ(status, 128 + c.signal);
        // The End entry keeps which signal stopped the run, and replaying it without any signal
        // must reproduce the same exit status and the same stdout.
        EXPECT_EQ(std::get<End>(Read(file).entries.back().what).signal, c.signal);
        Outcome replayed = Quill(folder, "--replay " + file);
        EXPECT_EQ(replayed.status, 128 + c.signal) << replayed.err;
        EXPECT_EQ(Lines(replayed.out), Lines(Text(folder.file("recorded"))));
    }
}

TEST(RecordReplay, MaskedSerialsLeaveTheRunAsItWasBarTheSerialLines) {
    record_test::TempFolder folder;
    std::string file = folder.file("session.rec");
    Outcome recorded = Quill(folder,
                             "--headless --tick-ms 2 --simulate application-old --update "
                             "--record " +
                                 file + " --record-mask-serial");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    Recording recording = Read(file);
    EXPECT_TRUE(recording.header.serialsMasked);
    for (const auto& entry : recording.entries) {
        if (const auto* listing = std::get_if<Listing>(&entry.what)) {
            for (const auto& disk : listing->disks) {
                // With --record-mask-serial no parent device ID in any listing may contain "QP";
                // the check dereferences each ID, so it expects every listed disk here to have
                // one.
                EXPECT_EQ(disk.parentDeviceId->find("QP"), std::string::npos)
                    << *disk.parentDeviceId;
            }
        }
    }

    Outcome replayed = Quill(folder, "--replay " + file);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    // Replay of a masked recording must print as many lines as the original; lines beginning "SN:"
    // may differ but must hold no "QP", and every other line must match exactly.
    auto before = Lines(recorded.out), after = Lines(replayed.out);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].rfind("SN:", 0) == 0)
            EXPECT_EQ(after[i].find("QP"), std::string::npos) << after[i];
        else
            EXPECT_EQ(after[i], before[i]);
    }
}

TEST(RecordReplay, AChangedBuildStopsAtTheFirstRequestThatDiffers) {
    record_test::TempFolder folder;
    std::string file = folder.file("session.rec");
    ASSERT_EQ(
        Quill(folder, "--headless --tick-ms 2 --simulate application-old --update --record " + file)
            .status,
        0);
    // As if this build sent another key slot in its third request.
    Recording recording = Read(file);
    int seen = 0;
    std::string recordedCdb;
    // `seen` is incremented only for Request entries, because && stops at a null pointer, so the
    // third request is the one changed; flipping the low bit of CDB byte 2 alters it.
    for (auto& entry : recording.entries)
        if (auto* request = std::get_if<Request>(&entry.what); request && ++seen == 3) {
            request->cdb[2] ^= 0x01;
            // Described after the flip, so this is the text the changed recording holds, which the
            // error must quote beside what the tool really sent.
            recordedCdb = describeRequest(request->cdb, request->cdbLength, request->dataIn,
                                          request->transferLength);
        }
    ASSERT_FALSE(recordedCdb.empty());
    std::string changed = folder.file("changed.rec");
    record_test::WriteBytes(changed, record_test::Encode(recording));

    Outcome replayed = Quill(folder, "--replay " + changed);
    // Replaying a recording this build does not match ends with status 65, and the last stderr
    // line names request 3, the CDB the tool sent and the one recorded.
    EXPECT_EQ(replayed.status, 65);
    auto err = Lines(replayed.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back().rfind("quill-pcisp: --replay: request 3 differs from the recording: "
                               "the tool sent FF ",
                               0),
              0u)
        << err.back();
    EXPECT_NE(err.back().find("; the recording holds " + recordedCdb), std::string::npos)
        << err.back();
}

TEST(RecordReplay, UnusableRecordingsAreRefusedWithOneLineBeforeAnythingRuns) {
    record_test::TempFolder folder;
    std::string good = folder.file("good.rec");
    ASSERT_EQ(
        Quill(folder, "--headless --tick-ms 2 --simulate ota --update --record " + good).status, 0);
    auto bytes = record_test::ReadBytes(good);
    auto write = [&](const std::string& name, std::vector<std::uint8_t> content) {
        record_test::WriteBytes(folder.file(name), content);
        return folder.file(name);
    };
    // Only byte 8, the low byte of the version, is raised; the expected text names format 2, which
    // holds while kFormatVersion is 1.
    auto newer = bytes;
    newer[8] = kFormatVersion + 1;
    auto damaged = bytes;
    damaged[bytes.size() / 2 + 20] ^= 0xFF;
    Recording other = Read(good);
    other.header.family = "another-family";
    Recording line = Read(good);
    // A recording whose header has `all` set must be refused as a recording of --all, though the
    // rest of it is whole.
    line.header.all = true;
    const std::pair<std::string, std::string> cases[] = {
        {write("truncated.rec", {bytes.begin(), bytes.end() - 9}), "truncated"},
        {write("damaged.rec", damaged), "damaged"},
        {write("newer.rec", newer), "recorded in format 2 by a newer version"},
        {write("other.rec", record_test::Encode(other)), "a recording of another product family"},
        {write("text.rec", {'h', 'e', 'l', 'l', 'o', '\n'}), "not a recording of this tool"},
        {folder.file("missing.rec"), "cannot be read"},
        {write("line.rec", record_test::Encode(line)), "a recording of --all"},
    };
    // Each unusable file must end the run with status 64, print nothing on stdout and give exactly
    // one stderr line that starts with the tool name, the option with its path and the expected
    // reason.
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        Outcome run = Quill(folder, "--replay " + path + " --trace");
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        auto err = Lines(run.err);
        ASSERT_EQ(err.size(), 1u) << run.err;
        EXPECT_EQ(err[0].rfind("quill-pcisp: --replay " + path + ": " + reason, 0), 0u) << err[0];
    }
}

TEST(RecordReplay, TheRecordOptionsAreCheckedBeforeAnythingRuns) {
    record_test::TempFolder folder;
    // Each case combines options the tool must refuse before running: a record path in a missing
    // folder, --record and --record-mask-serial in other combinations, --replay beside --simulate,
    // and --record with --list.
    const std::pair<std::string, std::string> cases[] = {
        {"--headless --simulate ota --update --record " + folder.file("no/such/x.rec"),
         "quill-pcisp: --record " + folder.file("no/such/x.rec") + ": cannot be written"},
        {"--simulate ota --record " + folder.file("x.rec"), "quill-pcisp: --record"},
        {"--headless --simulate ota --record-mask-serial", "quill-pcisp: --record-mask-serial"},
        {"--replay x.rec --simulate ota", "--replay"},
        {"--headless --list --record x.rec", "--record"},
    };
    // The checks are looser than for replay: status 64, empty stdout, and a first stderr line that
    // starts with the tool name and contains the case's text.
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(args);
        Outcome run = Quill(folder, args);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        auto err = Lines(run.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0].rfind("quill-pcisp: ", 0), 0u) << err[0];
        EXPECT_NE(err[0].find(reason), std::string::npos) << err[0];
    }
}
