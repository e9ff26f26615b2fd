// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// A program (the tool) started in the background with one of its outputs on a pipe the test
// reads (and may close); the other output goes to a file, or stays the test's own when no file
// is given. Its input is /dev/null. A child still running when this goes is killed.
class ToolChild {
  public:
    enum class Piped { Out, Err };

    ToolChild(const char* program, const std::vector<std::string>& args, Piped piped = Piped::Out,
              const std::filesystem::path& other = {});
    ~ToolChild();
    ToolChild(const ToolChild&) = delete;
    ToolChild& operator=(const ToolChild&) = delete;

    // The next whole line of the pipe, without its end; false at its end.
    bool readLine(std::string& line);
    // The whole lines written so far, without waiting for more.
    std::vector<std::string> linesWritten();
    // Everything still to come on the pipe, up to its end, a last unended line included.
    std::string readRest();
    void closePipe();

    void signal(int number);
    // Stops the program where it is (SIGSTOP) and waits until it has stopped; resume() lets it
    // go on. While it is stopped it writes nothing and sends nothing.
    void pause();
    void resume();
    // The exit status; -1 when the program was ended by a signal.
    int wait();

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool waited_ = false;
    std::string buffer_;
};

}  // namespace test_support
