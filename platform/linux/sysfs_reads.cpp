// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/sysfs_reads.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/linux/unique_fd.h"

namespace platform::linux_backend {

std::optional<std::string> readSysfsFile(const std::string& path) {
    return readSysfsFileAt(AT_FDCWD, path.c_str());
}

// The loop ends on the first short read, including a read of 0. An empty file therefore gives an
// empty string, not nothing. A file of exactly 8192 bytes takes a second read that returns 0.
std::optional<std::string> readSysfsFileAt(int folder, const char* name) {
    UniqueFd fd(::openat(folder, name, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    // A sysfs file hands over its text in one read of a page; only a full buffer can have more.
    // The buffer is on the stack, so that the text costs only its own length.
    std::string text;
    constexpr std::size_t kChunk = 8192;
    char chunk[kChunk];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, kChunk);
        if (n < 0) return std::nullopt;
        text.append(chunk, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < kChunk) return text;
    }
}

std::optional<std::string> readSysfsAttribute(const std::string& path) {
    return readSysfsAttributeAt(AT_FDCWD, path.c_str());
}

// Only trailing white space goes: "0\n" gives "0", and leading spaces are kept.
std::optional<std::string> readSysfsAttributeAt(int folder, const char* name) {
    auto text = readSysfsFileAt(folder, name);
    if (!text) return std::nullopt;
    if (auto end = text->find('\0'); end != std::string::npos) text->resize(end);
    while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back())))
        text->pop_back();
    return text;
}

bool sysfsFileExists(const std::string& path) {
    // F_OK only asks whether the path resolves; a file this process may not read still counts as
    // there.
    return ::access(path.c_str(), F_OK) == 0;
}

namespace {

// readlinkat does not end the text with NUL, so the string is built from n. A result filling the
// whole buffer may have been cut short and is refused, as is an empty or failed read.
std::optional<std::string> readLinkAt(int folder, const char* name) {
    char target[PATH_MAX];
    ssize_t n = ::readlinkat(folder, name, target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

std::optional<std::string> readSysfsLink(const std::string& path) {
    return readLinkAt(AT_FDCWD, path.c_str());
}

std::optional<std::string> readSysfsLinkName(const std::string& path) {
    return readSysfsLinkNameAt(AT_FDCWD, path.c_str());
}

std::optional<std::string> readSysfsLinkAt(int folder, const char* name) {
    return readLinkAt(folder, name);
}

std::optional<std::string> readSysfsLinkNameAt(int folder, const char* name) {
    auto link = readLinkAt(folder, name);
    if (!link) return std::nullopt;
    // With no '/' in the target, rfind gives npos and npos + 1 is 0, so the whole target is kept;
    // "../../bus/usb" gives "usb".
    return link->substr(link->rfind('/') + 1);
}

// Works on the text alone, without the file system: folder "/sys/a/b" with target "../c" starts
// from "/sys/a/b", ".." cuts it to "/sys/a", then "c" gives "/sys/a/c". An absolute target starts
// from an empty path; empty elements from repeated or leading slashes are skipped.
std::string linkedPath(std::string_view folder, std::string_view target) {
    std::string path(target.empty() || target.front() != '/' ? folder : std::string_view());
    while (!target.empty()) {
        std::string_view element = target.substr(0, target.find('/'));
        target.remove_prefix(std::min(target.size(), element.size() + 1));
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            path.resize(path.empty() ? 0 : path.rfind('/'));
            continue;
        }
        path += '/';
        path += element;
    }
    return path;
}

std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        auto end = uevent.find('\n');
        std::string_view line = uevent.substr(0, end);
        // The '=' must follow the key directly, so the key "DEVNUM" does not match a line
        // "DEVNUMX=3". The first matching line wins.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=')
            return line.substr(key.size() + 1);
        if (end == std::string_view::npos) break;
        uevent.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace platform::linux_backend
