// SPDX-License-Identifier: Apache-2.0
// How runs of the tool end when the world around them does: a reader that goes away, a closed
// terminal, the user's Ctrl-C or a service manager's SIGTERM at any point of an update, and a
// state file path that cannot be used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_child.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each test in a folder of its own, removed at its end.
class EndingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quill-endings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        state = (dir / "product.state").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // A run to its end, with nothing on stdin: its status, stdout and stderr. A run that does
    // not end within 20 s is ended and reads as -1.
    struct Ran {
        int status = -1;
        std::string out, err;
    };
    Ran Run(const std::string& args, const std::string& prefix = "") {
        std::string command = prefix + "timeout -k 2 20 " + std::string(QUILL_PCISP) + " " + args +
                              " </dev/null >" + (dir / "run.out").string() + " 2>" +
                              (dir / "run.err").string();
        int raw = std::system(command.c_str());
        Ran run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (run.status == 124 || run.status == 137) run.status = -1;
        run.out = Slurp(dir / "run.out");
        run.err = Slurp(dir / "run.err");
        return run;
    }

    // Plain runs with the saved product until it says it is current (2). The statuses.
    std::vector<int> RecoverSaved() {
        std::vector<int> statuses;
        for (int run = 0; run < 3; ++run) {
            statuses.push_back(
                Run("--headless --tick-ms 5 --update --simulate none --simulate-state " + state)
                    .status);
            if (statuses.back() != 0) break;
        }
        return statuses;
    }

    fs::path dir;
    std::string state;
};

// The tool started in the background with one of its outputs on a pipe the test reads (and may
// close), the other one in a file.
class Child : public test_support::ToolChild {
  public:
    Child(const std::vector<std::string>& args, Piped piped, const fs::path& other)
        : ToolChild(QUILL_PCISP, args, piped, other) {}
};

std::vector<std::string> RealisticUpdate(const std::string& state) {
    return {"--headless", "--simulate", "application-old",   "--update",  "--tick-ms",
            "5",          "--trace",    "--simulate-timing", "realistic", "--simulate-state",
            state};
}

bool IsTrace(const std::string& line) {
    return line.rfind("cdb: ", 0) == 0;
}

bool IsStopLine(const std::string& line) {
    return line.find(": interrupted (SIG") != std::string::npos &&
           line.ends_with("): request not sent");
}

// `quill-pcisp ... | head -3` and its like: the reader of stdout or stderr goes away during
// the update. The update goes on to its outcome, the product is saved, the status says so.
TEST_F(EndingsTest, AReaderThatGoesAwayNeverCutsTheUpdate) {
    struct Case {
        Child::Piped piped;
        int linesRead;
    };
    const Case cases[] = {{Child::Piped::Out, 3},
                          {Child::Piped::Out, 30},
                          {Child::Piped::Err, 1},
                          {Child::Piped::Err, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.piped == Child::Piped::Out ? "stdout after " : "stderr after ") +
                     std::to_string(c.linesRead) + " lines");
        fs::remove(state);
        Child tool(RealisticUpdate(state), c.piped, dir / "other");
        std::string line;
        for (int i = 0; i < c.linesRead; ++i) ASSERT_TRUE(tool.readLine(line));
        tool.closePipe();
        EXPECT_EQ(tool.wait(), 0) << Slurp(dir / "other");
        EXPECT_EQ(RecoverSaved(), std::vector<int>{2});
    }
}

// A closed terminal (SIGHUP) at points all over the update: the update ends as it would have.
TEST_F(EndingsTest, AHangUpNeverEndsAnUpdate) {
    std::mt19937 random(24);
    for (int run = 0; run < 4; ++run) {
        int traced = std::uniform_int_distribution<int>(1, 26)(random);
        SCOPED_TRACE("SIGHUP after request " + std::to_string(traced));
        fs::remove(state);
        Child tool(RealisticUpdate(state), Child::Piped::Err, dir / "out");
        std::string line;
        for (int i = 0; i < traced; ++i) ASSERT_TRUE(tool.readLine(line));
        tool.signal(SIGHUP);
        int requests = traced;
        while (tool.readLine(line)) requests += IsTrace(line) ? 1 : 0;
        EXPECT_EQ(tool.wait(), 0) << Slurp(dir / "out");
        EXPECT_EQ(requests, 27);
        EXPECT_EQ(RecoverSaved(), std::vector<int>{2});
    }
}

// SIGINT and SIGTERM at points all over an update with the product's real latencies: after the
// signal no request reaches the product, the terminal is told once, the output ends with the
// interruption, the run exits with the signal's status and saves the product, and plain runs
// then update it. QUILL_SIGNAL_SWEEP_RUNS sets the runs per signal; the figures are written
// to signal-sweep.txt among the test artifacts.
TEST_F(EndingsTest, AStopAtAnyPointOfAnUpdateSendsNothingMoreAndIsRecoveredFrom) {
    int runs = 5;
    if (const char* text = std::getenv("QUILL_SIGNAL_SWEEP_RUNS")) runs = std::atoi(text);
    std::mt19937 random(24);
    struct Figures {
        int runs = 0, interrupted = 0, completed = 0, recovered = 0, stopLines = 0;
        int tracedAfterKill = 0, maxTracedAfterKill = 0, afterStopLine = 0, writesAfterKill = 0;
    };
    std::map<int, Figures> figures;
    for (int signal : {SIGINT, SIGTERM}) {
        Figures& f = figures[signal];
        for (int run = 0; run < runs; ++run) {
            int traced = std::uniform_int_distribution<int>(1, 26)(random);
            SCOPED_TRACE("signal " + std::to_string(signal) + " after request " +
                         std::to_string(traced));
            fs::remove(state);
            Child tool(RealisticUpdate(state), Child::Piped::Err, dir / "out");
            std::string line;
            for (int i = 0; i < traced; ++i) ASSERT_TRUE(tool.readLine(line));
            // The signal reaches the tool while it is held still, so everything it wrote
            // before is known: every request after this point is one after the signal.
            tool.pause();
            for (const std::string& written : tool.linesWritten()) traced += IsTrace(written);
            tool.signal(signal);
            tool.resume();
            int afterKill = 0, stops = 0, afterStop = 0;
            while (tool.readLine(line)) {
                if (IsStopLine(line)) ++stops;
                if (!IsTrace(line)) continue;
                ++afterKill;
                if (stops != 0) ++afterStop;
                // The writes: programs (29, 2A, 5A, 5B) and erases (52, 53).
                if (line.rfind("cdb: FF 29", 0) == 0 || line.rfind("cdb: FF 2A", 0) == 0 ||
                    line.rfind("cdb: FF 52", 0) == 0 || line.rfind("cdb: FF 53", 0) == 0 ||
                    line.rfind("cdb: FF 5A", 0) == 0 || line.rfind("cdb: FF 5B", 0) == 0)
                    ++f.writesAfterKill;
            }
            int status = tool.wait();
            auto out = Lines(Slurp(dir / "out"));
            ++f.runs;
            f.stopLines += stops;
            f.tracedAfterKill += afterKill;
            f.maxTracedAfterKill = std::max(f.maxTracedAfterKill, afterKill);
            f.afterStopLine += afterStop;
            // A request the signal came during completes (its trace line may still be on its
            // way); none starts after it.
            EXPECT_LE(afterKill, 1);
            EXPECT_EQ(afterStop, 0);
            EXPECT_LE(stops, 1);
            if (status == 0) {
                // The signal came once the last write was checked: the update had its outcome
                // (only the final jump, whose answer the update does not wait for, may be
                // refused).
                ++f.completed;
                EXPECT_GE(traced + afterKill, 26);
            } else {
                ++f.interrupted;
                EXPECT_EQ(status, 128 + signal);
                ASSERT_FALSE(out.empty());
                EXPECT_EQ(out.back(), std::string("== interrupted: ") +
                                          (signal == SIGINT ? "SIGINT" : "SIGTERM"));
                EXPECT_EQ(
                    std::count_if(out.begin(), out.end(),
                                  [](const auto& l) { return l.rfind("== interrupted", 0) == 0; }),
                    1);
            }
            std::vector<int> after = RecoverSaved();
            bool recovered = !after.empty() && after.back() == 2;
            f.recovered += recovered ? 1 : 0;
            EXPECT_TRUE(recovered) << ::testing::PrintToString(after);
        }
    }
    fs::create_directories(QUILL_ARTIFACT_DIR);
    std::ofstream artifact(fs::path(QUILL_ARTIFACT_DIR) / "signal-sweep.txt");
    for (const auto& [signal, f] : figures)
        artifact << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ": runs " << f.runs
                 << ", interrupted " << f.interrupted << ", completed before the signal "
                 << f.completed << ", recovered by plain runs " << f.recovered << ", stop lines "
                 << f.stopLines << ", requests traced after the kill " << f.tracedAfterKill
                 << " (at most " << f.maxTracedAfterKill << " in a run; " << f.writesAfterKill
                 << " of them erase or program), requests after the stop line " << f.afterStopLine
                 << "\n";
}

// A state file path that is not a regular file is refused at once, without being opened: a
// FIFO would wait for a writer for ever.
TEST_F(EndingsTest, AStatePathThatIsNoRegularFileIsRefusedAtOnce) {
    fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path socketPath = dir / "socket";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path :
         {fifo.string(), socketPath.string(), std::string("/dev/null"), dir.string()}) {
        SCOPED_TRACE(path);
        Ran run = Run("--headless --tick-ms 5 --update --simulate ota --simulate-state " + path);
        EXPECT_EQ(run.status, 64);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(run.err, "quill-pcisp: --simulate-state " + path + ": not a regular file\n");
    }
    ::close(listener);
}

// The product is saved in the file's folder at the end of every run: a folder that cannot take
// a new file is refused before the run, also when the file is already there.
TEST_F(EndingsTest, AFolderThatCannotTakeTheFileIsRefusedBeforeTheRun) {
    fs::path folder = dir / "read-only";
    fs::create_directories(folder);
    state = (folder / "product.state").string();
    ASSERT_EQ(
        Run("--headless --tick-ms 5 --update --simulate ota --simulate-state " + state).status, 0);
    const std::string before = Slurp(state);
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto searchable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(state, readable);
    fs::permissions(folder, readable | searchable);
    // Permissions do not hold back root: the run is then made as nobody.
    std::string prefix =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    Ran run =
        Run("--headless --tick-ms 5 --update --simulate ota --simulate-state " + state, prefix);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(run.status, 64);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(run.err.rfind("quill-pcisp: --simulate-state " + state +
                                ": cannot create a file in " + folder.string(),
                            0),
              0u)
        << run.err;
    EXPECT_EQ(Slurp(state), before);
}

}  // namespace
