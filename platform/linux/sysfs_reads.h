// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::linux_backend {

// Plain reads of sysfs files, as libudev makes them, one system call per step and nothing
// cached. Paths are absolute (/sys/...).

// The whole file; nothing when it cannot be opened or read.
std::optional<std::string> readSysfsFile(const std::string& path);

// An attribute as libudev gives it: the text up to the first NUL, without trailing white space.
std::optional<std::string> readSysfsAttribute(const std::string& path);

// Whether the file is there.
bool sysfsFileExists(const std::string& path);

// The target of a symbolic link.
std::optional<std::string> readSysfsLink(const std::string& path);

// The last element of a symbolic link's target (the "subsystem" and "driver" links).
std::optional<std::string> readSysfsLinkName(const std::string& path);

// The same reads of the file or link `name` in the folder open as `folder` (O_PATH is enough):
// the kernel then looks up one name, not every element of a path below /sys.
std::optional<std::string> readSysfsFileAt(int folder, const char* name);
std::optional<std::string> readSysfsAttributeAt(int folder, const char* name);
std::optional<std::string> readSysfsLinkAt(int folder, const char* name);
std::optional<std::string> readSysfsLinkNameAt(int folder, const char* name);

// The path a link in `folder` points to: its target, relative to the folder unless absolute,
// with "." and ".." elements resolved by name, as the kernel writes them.
std::string linkedPath(std::string_view folder, std::string_view target);

// The value of KEY=value in the text of a uevent file.
std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key);

}  // namespace platform::linux_backend
