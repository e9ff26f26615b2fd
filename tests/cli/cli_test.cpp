// SPDX-License-Identifier: Apache-2.0
// The quill-pcisp executable as scripts use it: scenarios, faults, trace and exit statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_child.h"

namespace {

// status is the exit status, or -1 when the tool did not exit normally; out and err hold its raw
// output.
struct Outcome {
    int status = -1;
    std::string out, err;

    std::vector<std::string> outLines() const { return Split(out); }
    std::vector<std::string> errLines() const { return Split(err); }
    // Splits at each newline: "a\n" gives {"a"}, "a\n\n" gives {"a", ""}, and text without a
    // newline is still one line.
    static std::vector<std::string> Split(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The output directory is named after the process id and the test name, so concurrent test
// processes and tests do not share files.
Outcome Quill(const std::string& args) {
    auto dir = std::filesystem::temp_directory_path() /
               ("quill-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // args reaches the shell unquoted, so quoting inside it, as in --simulate-state '', is shell
    // syntax. stdin is /dev/null, so the tool never waits for input.
    std::string command = std::string(QUILL_PCISP) + " " + args + " </dev/null >" +
                          (dir / "out").string() + " 2>" + (dir / "err").string();
    int raw = std::system(command.c_str());
    Outcome run;
    // std::system returns a wait status; WEXITSTATUS is valid only when WIFEXITED holds, and any
    // other end reads as -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(dir / "out");
    run.err = Slurp(dir / "err");
    std::filesystem::remove_all(dir);
    return run;
}

// Starts the tool with `args`, waits until the dialog has assessed the product and shows
// "Ready", sends `signal` and reads the rest of its output. The status is the exit status, -1
// when it was killed instead of ending, -2 when it never showed "Ready".
Outcome InterruptWhenReady(const std::vector<std::string>& args, int signal) {
    Outcome run;
    test_support::ToolChild tool(QUILL_PCISP, args);
    bool ready = false;
    // Reads line by line only until Ready appears; the rest of the output is taken in one piece
    // after the signal.
    for (std::string line; !ready && tool.readLine(line);) {
        run.out += line + "\n";
        ready = line.find("== banner: Ready") != std::string::npos;
    }
    // No signal is sent if the output ended without Ready, and the status then becomes -2 whatever
    // the tool returned.
    if (ready) tool.signal(signal);
    run.out += tool.readRest();
    tool.closePipe();
    int status = tool.wait();
    run.status = !ready ? -2 : status;
    return run;
}

// A short tick keeps the real-time runs brief.
const std::string kFast = " --headless --tick-ms 5 --update ";

TEST(Cli, EachScenarioEndsWithItsExitStatus) {
    struct Case {
        const char* scenario;
        int status;
        const char* lastLine;  // the last log or event line, when it tells the outcome
    };
    // Exit statuses used: 0 updated, 1 failed, 2 already current, 3 no product, 4 not supported.
    const Case cases[] = {
        {"application-old", 0, "== progress: 0/7"},
        {"ota", 0, "== progress: 0/7"},
        {"mask0210", 0, "== progress: 0/7"},
        {"application-current", 2, "== message: Your device is already updated."},
        {"application-new", 2, "== message: Your device is already updated."},
        {"mask0110", 4, nullptr},
        {"application-antique", 4, nullptr},
        {"application-nomatch", 4, nullptr},
        {"none", 3, "USB device not found!"},
        {"protect", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Outcome run = Quill(kFast + "--simulate " + c.scenario);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // The last line is checked only where a case names one and there is output.
        if (c.lastLine != nullptr && !run.outLines().empty()) {
            EXPECT_EQ(run.outLines().back(), c.lastLine);
        }
        // No scenario writes to stderr when it runs without faults.
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
}

TEST(Cli, APassingUpdateLogsItsCompletion) {
    Outcome run = Quill(kFast + "--simulate application-old");
    auto lines = run.outLines();
    // "Updat" is spelled as the tool logs it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Updat FW.... Update complete !!"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "== banner: Update complete!"), lines.end());
}

TEST(Cli, ARefusalShowsTheNotSupportedMessage) {
    Outcome run = Quill(kFast + "--simulate mask0110");
    // Events print \r\n as the four characters backslash, r, backslash, n, escaped twice here.
    EXPECT_EQ(run.outLines().back(),
              "== message: Your device's current firmware is not supported to update. \\r\\nPlease "
              "return the product to manufacturer.");
}

TEST(Cli, AChecksumThatFailsThreeTimesFailsTheUpdate) {
    // Three CHECK CONDITIONs on the EF64 checksum use up its attempts, so the update ends with
    // status 1.
    Outcome run = Quill(kFast + "--simulate ota --fault CHECKSUM_EF64_MAIN:check-condition:3");
    EXPECT_EQ(run.status, 1);
    auto lines = run.outLines();
    // The last eleven lines: the step caption, three failures, two FAIL. lines, the summary, an
    // empty line, and the banner, progress and message events.
    std::vector<std::string> last(lines.end() - 11, lines.end());
    EXPECT_EQ(last, (std::vector<std::string>{
                        "EF64K*8 Main Memory Checksum", "SendSCSICommand FAIL : >0x2<",
                        "SendSCSICommand FAIL : >0x2<", "SendSCSICommand FAIL : >0x2<", "FAIL.",
                        "FAIL.", "Updat FW.... FAIL !!", "", "== banner: FAIL", "== progress: 0/7",
                        "== message: Please disconnect and reconnect the device to your PC, "
                        "\\r\\ntry the update again."}));
}

TEST(Cli, AProductThatLeavesWhileItIsCheckedEndsTheRun) {
    // The click meant for it is dropped; it never comes back.
    Outcome run = Quill(kFast + "--simulate ota --fault READ_FW_INFO:unplug:1");
    // Status 3, the same as when no product was found at the start.
    EXPECT_EQ(run.status, 3) << run.out;
    EXPECT_EQ(run.outLines().back(), "USB device not found!");
    // Each failed attempt says why, as on real hardware.
    std::string gone =
        "quill-pcisp: sim:/dev/sg240: request failed: the device is gone — it was unplugged or "
        "has restarted\n";
    // One stderr line for each of the three attempts at the request.
    EXPECT_EQ(run.err, gone + gone + gone);
}

TEST(Cli, TwoTransportFailuresAreRetriedAndTheUpdatePasses) {
    // Two transport failures leave the third attempt to succeed, so both failure lines come right
    // after the Program caption and the run still passes.
    Outcome run = Quill(kFast + "--simulate mask0210 --fault PROGRAM_EF64_MAIN:transport:2");
    EXPECT_EQ(run.status, 0);
    auto lines = run.outLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SendSCSICommand FAIL : >0x0<"), 2);
    auto program = std::find(lines.begin(), lines.end(), "Program EF64K*8 Main Memory");
    ASSERT_NE(program, lines.end());
    EXPECT_EQ(*(program + 1), "SendSCSICommand FAIL : >0x0<");
    EXPECT_EQ(*(program + 2), "SendSCSICommand FAIL : >0x0<");
}

TEST(Cli, TraceShowsEachRequestOfAMaskUpdate) {
    Outcome run = Quill(kFast + "--simulate mask0210 --trace");
    EXPECT_EQ(run.status, 0);
    // z ends the CDBs of the first three requests and of the requests from 0x52 on; q ends those
    // from the 0x29 transfer to the second 0x25.
    const std::string z = " 00 00 00 00 00 00 00 00 00";
    const std::string q = " 01 02 03 04 05 06 07 08 09";
    // The tail from 0x52 to 0x56 is the same nine-code sequence the EF64 procedure test expects.
    std::vector<std::string> expected{
        "cdb: FF 44 00 00 00 00 00" + z + " dir=in len=128",
        "cdb: FF 62 00 00 00 00 00" + z + " dir=in len=0",
        "cdb: FF 62 23 00 00 00 00" + z + " dir=in len=0",
        "cdb: FF 29 00 00 00 00 00" + q + " dir=out len=65536",
        "cdb: FF 24 00 00 00 00 00" + q + " dir=out len=0",
        "cdb: FF 62 1C 00 00 00 00" + q + " dir=in len=0",
        "cdb: FF 2A 00 00 00 00 00" + q + " dir=out len=128",
        "cdb: FF 25 00 00 00 00 00" + q + " dir=out len=0",
        "cdb: FF 2A 01 00 00 00 00" + q + " dir=out len=128",
        "cdb: FF 25 01 00 00 00 00" + q + " dir=out len=0",
        "cdb: FF 52 00 00 00 00 00" + z + " dir=in len=0",
        "cdb: FF 53 00 00 00 00 00" + z + " dir=in len=0",
        "cdb: FF 62 23 00 00 00 00" + z + " dir=in len=0",
        "cdb: FF 5A 00 00 00 00 00" + z + " dir=out len=65536",
        "cdb: FF 58 00 00 00 00 00" + z + " dir=in len=0",
        "cdb: FF 62 1C 00 00 00 00" + z + " dir=in len=0",
        "cdb: FF 5B 00 00 00 00 00" + z + " dir=out len=128",
        "cdb: FF 59 00 00 00 00 00" + z + " dir=in len=0",
        "cdb: FF 56 00 00 00 00 00" + z + " dir=out len=0",
    };
    // The trace is written to stderr, one line per request.
    EXPECT_EQ(run.errLines(), expected);
}

TEST(Cli, BadCommandLinesExit64WithAReasonAndTheUsage) {
    // Every one must end with status 64, nothing on stdout, a reason line starting with the tool's
    // name, then the usage.
    for (const char* args :
         {"--bogus", "--headless --simulate nowhere", "--headless --tick-ms 0",
          "--headless --tick-ms abc", "--headless --fault CHECKSUM_EF64_MAIN:check-condition",
          "--headless --simulate ota --fault NOPE:transport",
          "--headless --simulate ota --fault CHECKSUM_EF64_MAIN:melt",
          "--headless --simulate ota --fault CHECKSUM_EF64_MAIN:short:x", "--headless --trace",
          "--headless --simulate-state /tmp/x.state",
          // A state file path must name a file.
          "--headless --simulate ota --simulate-state ''",
          "--headless --simulate ota --simulate-state /tmp/",
          "--headless --simulate ota --fault READ_FW_INFO@0:unplug",
          // Near misses of the help and version options are mistakes too, never a success.
          "-headless", "-help", "-hx", "-H", "-", "help", "--hel", "--help=1", "--help --bogus",
          "--version --bogus", "-headless --simulate ota --update",
          // JSON needs the terminal or the list; a list is no update.
          "--json --simulate ota", "--list --update --headless --simulate ota"}) {
        SCOPED_TRACE(args);
        Outcome run = Quill(args);
        EXPECT_EQ(run.status, 64);
        EXPECT_TRUE(run.out.empty());
        auto err = run.errLines();
        // An ASSERT inside the loop ends the whole test at the first case with too little stderr.
        ASSERT_GE(err.size(), 2u);
        EXPECT_EQ(err[0].rfind("quill-pcisp: ", 0), 0u);
        EXPECT_EQ(err[1].rfind("Usage: quill-pcisp", 0), 0u);
    }
}

TEST(Cli, HelpListsOptionsScenariosAndExitStatuses) {
    // Help is honoured even after other valid options and exits 0 with nothing on stderr.
    for (const char* option : {"--help", "-h", "--headless --simulate ota --help"}) {
        SCOPED_TRACE(option);
        Outcome run = Quill(option);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.empty()) << run.err;
        for (const char* text :
             {"--headless", "--simulate", "--fault", "--update", "--tick-ms", "--trace",
              "--version", "application-nomatch", "check-condition",
              "no usable product within 60 ticks", "--json", "--list", "text_bytes"})
            EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
    Outcome version = Quill("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quill-pcisp ", 0), 0u);
}

TEST(Cli, AnInterruptEndsTheRunCleanly) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Outcome run = InterruptWhenReady(
            {"--headless", "--simulate", "application-old", "--tick-ms", "5"}, signal);
        // 128 plus the signal number; the tool has to exit with this status itself, since a death
        // by signal would read as -1.
        EXPECT_EQ(run.status, 128 + signal) << run.out;
    }
}

// --list names the product from its USB identity: nothing reaches it (the trace stays empty).
TEST(Cli, ListNamesTheProductAndSendsItNothing) {
    struct Case {
        const char* scenario;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {"application-old", 0, "  Application Code  VID:6E39 PID:7C15  SN:QP2612000001\n"},
        {"protect", 0, "  Protect_Code  VID:4D7B PID:1B41  SN:"},
        {"none", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Outcome run = Quill(std::string("--list --trace --simulate ") + c.scenario);
        EXPECT_EQ(run.status, c.status);
        // A present product gives one line; no product gives no lines and status 3.
        EXPECT_EQ(run.outLines().size(), c.status == 0 ? 1u : 0u) << run.out;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        // Only the failing case writes to stderr, with one fixed line.
        EXPECT_EQ(run.err, c.status == 0 ? "" : "quill-pcisp: no product present\n");
    }
}

// Met first in its protected loader, the product cannot be written by this run: the log says
// that the name group is what is missing, and the run fails.
TEST(Cli, AProductMetFirstInItsProtectedLoaderIsToldTheNameGroupIsMissing) {
    Outcome run = Quill(kFast + "--simulate protect");
    EXPECT_EQ(run.status, 1);
    auto lines = run.outLines();
    // The lines right after Button2... are what this press produced.
    auto press = std::find(lines.begin(), lines.end(), "Button2...");
    // If Button2... is missing, press equals end and the distance is 0, so the test stops here
    // instead of reading past the end.
    ASSERT_GE(lines.end() - press, 4) << run.out;
    EXPECT_EQ(std::vector<std::string>(press + 1, press + 4),
              (std::vector<std::string>{
                  "Name group not known, nothing sent: the protected loader would be written with "
                  "the EF64 image of the device's name group (one of EF64_Main_1 to EF64_Main_5), "
                  "which only a device seen earlier in this run in Application or OTA Code "
                  "selects.",
                  "Updat FW.... FAIL !!", ""}));
}

class SimulateState : public ::testing::Test {
  protected:
    // Each test gets its own directory, and state names a file inside it that does not exist yet.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("quill-state-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        state = (dir / "product.state").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string state;
};

TEST_F(SimulateState, TheNextRunMeetsTheProductTheLastOneLeft) {
    // No file yet: the scenario names the product; the update is saved with it.
    Outcome first = Quill(kFast + "--simulate application-old --simulate-state " + state);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(std::filesystem::exists(state));
    // The file holds the updated product, whatever the scenario says now.
    Outcome second = Quill(kFast + "--simulate mask0210 --simulate-state " + state);
    // Status 2, already updated: the saved product wins over the mask0210 scenario.
    EXPECT_EQ(second.status, 2) << second.err;
    EXPECT_EQ(second.outLines().back(), "== message: Your device is already updated.");
    // A failed run is saved too: power lost at the EF64 erase leaves EF64 erased, and the next
    // run meets the product in its OTA Code and updates it.
    std::filesystem::remove(state);
    Outcome failed = Quill(kFast + "--simulate ota --simulate-state " + state +
                           " --fault ERASE_EF64_MAIN:unplug:1");
    // The unplug during the EF64 erase makes this run fail, but its product is still saved.
    EXPECT_NE(failed.status, 0);
    Outcome after = Quill(kFast + "--simulate application-current --simulate-state " + state);
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    EXPECT_TRUE(after.err.empty()) << after.err;
}

TEST_F(SimulateState, AnUnusableFileEndsTheRunWith64AndIsLeftAsItWas) {
    // A run that passes writes the file these cases start from.
    ASSERT_EQ(Quill(kFast + "--simulate ota --simulate-state " + state).status, 0);
    const std::string good = Slurp(state);
    std::string newer = good;
    newer[8] = 2;  // format version 2
    std::string damaged = good;
    damaged[5000] = static_cast<char>(damaged[5000] ^ 0x20);  // one byte of the body
    const struct {
        const char* what;
        std::string content;
        const char* reason;
    } cases[] = {
        {"text", "hello\n", "not a simulated product state file"},
        {"truncated", good.substr(0, good.size() - 100), "truncated"},
        {"damaged", damaged, "checksum"},
        {"newer", newer, "format version 2; this tool reads version 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Overwrites the state file with the case's content before each run.
        std::ofstream(state, std::ios::binary | std::ios::trunc) << c.content;
        Outcome run = Quill(kFast + "--simulate ota --simulate-state " + state);
        EXPECT_EQ(run.status, 64);
        EXPECT_TRUE(run.out.empty()) << run.out;
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        // Exactly one stderr line, with no usage, starting with the option and the path.
        EXPECT_EQ(run.errLines()[0].rfind("quill-pcisp: --simulate-state " + state + ": ", 0), 0u);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // The refused file is left byte for byte as it was.
        EXPECT_EQ(Slurp(state), c.content);
    }
    // A folder that cannot take the file is refused before the run.
    Outcome nowhere =
        Quill(kFast + "--simulate ota --simulate-state " + (dir / "no" / "p.state").string());
    EXPECT_EQ(nowhere.status, 64);
    EXPECT_NE(nowhere.err.find("cannot create a file in"), std::string::npos) << nowhere.err;
}

TEST_F(SimulateState, AnInterruptedRunSavesTheProduct) {
    Outcome run = InterruptWhenReady(
        {"--headless", "--simulate", "ota", "--simulate-state", state, "--tick-ms", "5"}, SIGINT);
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(run.status, 130) << run.out;
    // The product saved is the one the run met: the OTA update still to do.
    Outcome next = Quill(kFast + "--simulate none --simulate-state " + state);
    // The none scenario has no product of its own; the saved OTA product is updated, so the run
    // passes with status 0.
    EXPECT_EQ(next.status, 0) << next.out << next.err;
}

}  // namespace
