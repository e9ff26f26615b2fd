// SPDX-License-Identifier: Apache-2.0
#include "support/tool_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace test_support {

ToolChild::ToolChild(const char* program, const std::vector<std::string>& args, Piped piped,
                     const std::filesystem::path& other) {
    int fds[2];
    // If the pipe cannot be made, no child starts: pid_ and fd_ stay -1, so readLine returns
    // false, wait returns -1 and the destructor does nothing.
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    // Child side: standard input from /dev/null, the piped stream onto the pipe's write end, and
    // the other stream onto the file when one is given.
    if (pid_ == 0) {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(fds[1], piped == Piped::Out ? 1 : 2);
        if (!other.empty()) {
            int file = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(file, piped == Piped::Out ? 2 : 1);
        }
        ::close(fds[0]);
        // argv[0] is the program path itself, followed by args and the closing null entry execv
        // needs; if execv fails the child ends with status 127 through _exit, which skips the test
        // process's exit handlers.
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // With the write end closed in the parent, reads reach end of file once the child's copies
    // close; a failed fork also closes the read end and leaves fd_ at -1.
    if (pid_ < 0) {
        ::close(fds[0]);
        return;
    }
    fd_ = fds[0];
}

ToolChild::~ToolChild() {
    // The pipe is closed first; a child not yet waited for is then killed and reaped, so none
    // outlives the test.
    closePipe();
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ToolChild::readLine(std::string& line) {
    for (;;) {
        // Lines already buffered, including those left by linesWritten, are served before any
        // read; a buffer "a\nb" yields "a" and keeps "b".
        if (auto end = buffer_.find('\n'); end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return true;
        }
        char chunk[512];
        ssize_t n = fd_ < 0 ? 0 : ::read(fd_, chunk, sizeof chunk);
        // End of file, a read error or a closed pipe ends it; an unended last line stays in
        // buffer_ for readRest.
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::vector<std::string> ToolChild::linesWritten() {
    // The pipe is non-blocking only while draining, so the loop stops when nothing more is ready;
    // the old flags are restored afterwards for readLine and readRest.
    int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    char chunk[512];
    for (ssize_t n; (n = ::read(fd_, chunk, sizeof chunk)) > 0;)
        buffer_.append(chunk, static_cast<std::size_t>(n));
    ::fcntl(fd_, F_SETFL, flags);
    std::vector<std::string> lines;
    for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
        lines.push_back(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
    }
    return lines;
}

std::string ToolChild::readRest() {
    char chunk[512];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, chunk, sizeof chunk)) > 0;)
        buffer_.append(chunk, static_cast<std::size_t>(n));
    // Blocks until end of file, then hands over the whole buffer and leaves it empty.
    return std::exchange(buffer_, {});
}

void ToolChild::closePipe() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ToolChild::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

void ToolChild::pause() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGSTOP);
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
}

void ToolChild::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

int ToolChild::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marks the child reaped so the destructor neither kills nor waits for it again.
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_support
