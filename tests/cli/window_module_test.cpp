// SPDX-License-Identifier: Apache-2.0
// The terminal tool keeps Qt out of its address space; a window comes from the window module.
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

namespace {

// The tool started with `args`, its stdout or stderr readable through a pipe.
class RunningTool {
  public:
    RunningTool(const std::string& executable, std::vector<std::string> args, bool readStderr,
                std::vector<std::string> environment = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], readStderr ? 2 : 1);
            ::close(fds[0]);
            for (auto& setting : environment) ::putenv(setting.data());
            std::vector<char*> argv{const_cast<char*>(executable.c_str())};
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(executable.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~RunningTool() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }

    // Reads until `text` has been written; false when the stream ends first.
    bool waitFor(const std::string& text) {
        char buffer[256];
        while (seen_.find(text) == std::string::npos) {
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    std::string maps() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/maps");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Reads to the end of the stream and returns the wait status.
    int finish() {
        waitFor(std::string(1, '\0'));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    // Ends the process and returns its wait status.
    int stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    const std::string& seen() const { return seen_; }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string seen_;
};

TEST(WindowModule, ATerminalRunMapsNoQtAndAWindowRunLoadsIt) {
    {
        RunningTool tool(QUILL_PCISP,
                         {"--headless", "--simulate", "application-old", "--tick-ms", "5"}, false);
        ASSERT_TRUE(tool.waitFor("== banner: Ready")) << tool.seen();
        std::string maps = tool.maps();
        ASSERT_NE(maps.find("quill-pcisp"), std::string::npos);
        EXPECT_EQ(maps.find("libQt"), std::string::npos) << maps;
        EXPECT_EQ(maps.find("quill-pcisp-window"), std::string::npos) << maps;
        int status = tool.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
    }
    {
        // The window's simulated product traces its first request on stderr once the dialog
        // runs.
        RunningTool tool(QUILL_PCISP,
                         {"--simulate", "application-old", "--trace", "--tick-ms", "5"}, true,
                         {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(tool.waitFor("cdb: ")) << tool.seen();
        std::string maps = tool.maps();
        EXPECT_NE(maps.find("/quill-pcisp-window.so"), std::string::npos) << maps;
        EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos) << maps;
        tool.stop();
    }
}

TEST(WindowModule, WithoutTheModuleAWindowRunNamesThePackageAndTheTerminal) {
    // A copy of the executable with no module beside it or in ../lib/quill-pcisp.
    auto dir = std::filesystem::temp_directory_path() /
               ("quill-window-" + std::to_string(::getpid())) / "bin";
    std::filesystem::create_directories(dir);
    auto copy = dir / "quill-pcisp";
    std::filesystem::copy_file(QUILL_PCISP, copy,
                               std::filesystem::copy_options::overwrite_existing);

    RunningTool window(copy.string(), {"--simulate", "none"}, true, {"QT_QPA_PLATFORM=offscreen"});
    int status = window.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 69);
    EXPECT_NE(window.seen().find("quill-pcisp-gui"), std::string::npos) << window.seen();
    EXPECT_NE(window.seen().find("--headless"), std::string::npos) << window.seen();

    // The terminal needs no module.
    RunningTool terminal(
        copy.string(),
        {"--headless", "--simulate", "application-current", "--update", "--tick-ms", "5"}, false);
    status = terminal.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << terminal.seen();
    std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
