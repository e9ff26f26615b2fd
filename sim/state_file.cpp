// SPDX-License-Identifier: Apache-2.0
#include "sim/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/state_format.h"

namespace sim {

namespace {

// Far above the size of a whole product; a bigger file is refused before it is read.
constexpr off_t kMaxStateFileSize = 1 << 20;

// Reads errno, so it has to be called straight after the failing call.
std::string reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Owns one descriptor: a move leaves the source at -1, and close() returns the result of ::close
// and is a no-op after the first call. The destructor ignores that result.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&&) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int close() {
        int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// Examples: "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new, empty file beside `path`, for writing; its name is in `temporary`.
Fd createTemporary(const std::string& path, std::string& temporary) {
    std::string folder = folderOf(path);
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::vector<char> pattern;
    // Example: "dir/state" gives "dir/.state.XXXXXX"; mkostemp fills in the X's and creates the
    // file itself. It sits in the same folder as the target so the later rename stays within one
    // file system.
    std::string text = folder + "/." + name + ".XXXXXX";
    pattern.assign(text.begin(), text.end());
    pattern.push_back('\0');
    Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    // `temporary` is set only when a file was created.
    if (fd.valid()) temporary = pattern.data();
    return fd;
}

// Loops over short writes and retries on EINTR; a write of zero bytes counts as a failure rather
// than looping again.
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

LoadedState loadStateFile(const std::string& path) {
    LoadedState loaded;
    // Only a regular file is opened: opening a FIFO waits for a writer, and opening a device
    // can act on it. Non-blocking all the same, should the path change in between.
    struct stat info {};
    // A missing file is not an error: `absent` is set and `error` stays empty.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            loaded.absent = true;
        else
            loaded.error = reason("cannot open it");
        return loaded;
    }
    if (!S_ISREG(info.st_mode)) {
        loaded.error = "not a regular file";
        return loaded;
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        loaded.error = reason("cannot open it");
        return loaded;
    }
    // Checked again on the open descriptor, because the path may have been replaced between the
    // stat and the open.
    if (::fstat(fd.get(), &info) != 0) {
        loaded.error = reason("cannot read it");
        return loaded;
    }
    if (!S_ISREG(info.st_mode)) {
        loaded.error = "not a regular file";
        return loaded;
    }
    if (info.st_size > kMaxStateFileSize) {
        loaded.error = "too big for a state file (" + std::to_string(info.st_size) + " bytes)";
        return loaded;
    }
    std::vector<std::uint8_t> bytes;
    // 64 KiB at a time; the size limit is checked again after each chunk, since the file can grow
    // after fstat.
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            loaded.error = reason("cannot read it");
            return loaded;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > static_cast<std::size_t>(kMaxStateFileSize)) {
            loaded.error = "too big for a state file";
            return loaded;
        }
    }
    // decodeState leaves its reason in `error` when the bytes do not decode.
    loaded.state = decodeState(bytes, loaded.error);
    return loaded;
}

// Tests whether a file can be created beside `path` by creating one and removing it; an empty
// string means it can.
std::string checkStateFolder(const std::string& path) {
    std::string temporary;
    Fd fd = createTemporary(path, temporary);
    if (!fd.valid()) return reason("cannot create a file in " + folderOf(path));
    fd.close();
    ::unlink(temporary.c_str());
    return {};
}

// The state goes to a temporary file that is written, flushed, closed and renamed over `path`, so
// the file at `path` is either the old one or the complete new one.
std::string saveStateFile(const std::string& path, const ProductState& state) {
    std::vector<std::uint8_t> bytes = encodeState(state);
    std::string temporary;
    Fd fd = createTemporary(path, temporary);
    if (!fd.valid()) return reason("cannot create a file in " + folderOf(path));
    std::string failure;
    if (!writeAll(fd.get(), bytes))
        failure = reason("cannot write " + temporary);
    else if (::fsync(fd.get()) != 0)
        failure = reason("cannot flush " + temporary);
    else if (fd.close() != 0)
        failure = reason("cannot close " + temporary);
    else if (::rename(temporary.c_str(), path.c_str()) != 0)
        failure = reason("cannot rename " + temporary + " to " + path);
    // On any failure the temporary file is removed and `path` is left as it was.
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // The rename itself reaches the disk with the folder.
    Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed folder flush is ignored; the save still counts as done.
    if (folder.valid()) ::fsync(folder.get());
    return {};
}

}  // namespace sim
