// SPDX-License-Identifier: Apache-2.0
// The Linux backend's snapshot of the present disks on the running kernel's own sysfs. The
// benchmark machine (bench/kernel/run_snapshot_bench.sh) runs it once its USB disks are attached:
//
//   quill_sysfs_bench --disks=N [--one-pass] [Google Benchmark flags]
//   quill_sysfs_bench --calls-only [Google Benchmark flags]
//
// It first checks the snapshot: N disks, each an sg node of a USB mass-storage interface with
// a USB parent; it exits with 1 when it is not so, so that no figure comes from a wrong pass.
// With --one-pass it then takes one snapshot between two marker lines on stdout ("pass
// begins", "pass ends"), for a system call trace; otherwise it times whole passes.
//
// BM_SysfsCalls times the calls a snapshot is made of (open, read and close of a uevent file,
// readlink of a subsystem link) on a device seven elements below /sys, per call: run
// in the benchmark machine and on the machine itself (--calls-only), it says how much slower
// the machine's emulated CPU makes them. BM_SysfsCallsInFolder times the same calls by name in
// the device's folder, as the snapshot makes most of its calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/disk_interface_snapshot.h"
#include "platform/linux/sysfs_reads.h"
#include "platform/linux/unique_fd.h"

namespace {

using platform::linux_backend::DiskInterfaceSnapshot;
using platform::linux_backend::snapshotDiskInterfaces;

struct UdevContext {
    udev* context = udev_new();
    ~UdevContext() {
        if (context != nullptr) udev_unref(context);
    }
};

bool startsWith(const std::optional<std::string>& value, std::string_view prefix) {
    return value && value->compare(0, prefix.size(), prefix) == 0;
}

// Empty when the snapshot holds the expected disks, else what is wrong with it.
std::string checkSnapshot(const DiskInterfaceSnapshot* snapshot, std::size_t expected) {
    if (snapshot == nullptr) return "no snapshot (the scsi_generic class could not be read)";
    const auto& disks = snapshot->disks();
    if (disks.size() != expected)
        return "found " + std::to_string(disks.size()) + " disks, expected " +
               std::to_string(expected);
    for (const auto& disk : disks) {
        std::string node = disk.interfacePath.value_or("(no node)");
        if (!startsWith(disk.interfacePath, "/dev/sg")) return node + ": not an sg node";
        if (disk.compatibleId != std::string("USBSTOR\\Disk"))
            return node + ": compatible identifier " + disk.compatibleId.value_or("(none)");
        if (!disk.hasParent || !startsWith(disk.parentDeviceId, "USB\\VID_"))
            return node + ": parent " + disk.parentDeviceId.value_or("(none)");
        if (!disk.port || disk.port->empty()) return node + ": no port";
    }
    return {};
}

void writeLine(const char* text) {
    // Straight to the descriptor, so the marker is one write in the trace, where it belongs.
    std::string line = std::string(text) + "\n";
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

// The deepest device (the folder of a uevent file) at most seven elements below /sys, such as
// /sys/devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0: the time of a call grows with the length
// of its path, so the calls are timed at the same depth wherever a deeper device exists.
std::string calibrationDevice() {
    constexpr long kMostSlashes = 8;
    std::string deepest;
    auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it("/sys/devices", error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().filename() != "uevent") continue;
        std::string folder = it->path().parent_path().string();
        if (depth(folder) <= kMostSlashes && depth(folder) > depth(deepest)) deepest = folder;
    }
    return deepest;
}

void BM_SysfsCalls(benchmark::State& state) {
    using namespace platform::linux_backend;
    const std::string device = calibrationDevice();
    if (device.empty()) {
        state.SkipWithError("no device in /sys/devices");
        return;
    }
    const std::string uevent = device + "/uevent", subsystem = device + "/subsystem";
    for (auto _ : state) {
        benchmark::DoNotOptimize(readSysfsFile(uevent));
        benchmark::DoNotOptimize(readSysfsLink(subsystem));
    }
    state.SetLabel(device);
    // open, read, close, readlink
    state.counters["per_call"] = benchmark::Counter(
        4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same calls by name in the device's folder, opened once (not timed): what a call costs
// when the kernel looks up one name instead of a path.
void BM_SysfsCallsInFolder(benchmark::State& state) {
    using namespace platform::linux_backend;
    const std::string device = calibrationDevice();
    UniqueFd folder(::open(device.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        state.SkipWithError("no device folder in /sys/devices");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(readSysfsFileAt(folder.get(), "uevent"));
        benchmark::DoNotOptimize(readSysfsLinkNameAt(folder.get(), "subsystem"));
    }
    state.SetLabel(device);
    state.counters["per_call"] = benchmark::Counter(
        4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    long expected = -1;
    bool onePass = false;
    bool callsOnly = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--disks=", 8) == 0) {
            expected = std::strtol(argv[i] + 8, nullptr, 10);
        } else if (std::strcmp(argv[i], "--one-pass") == 0) {
            onePass = true;
        } else if (std::strcmp(argv[i], "--calls-only") == 0) {
            callsOnly = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (expected < 0 && !callsOnly) {
        std::fprintf(stderr, "usage: %s --disks=N [--one-pass] | --calls-only [benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    benchmark::RegisterBenchmark("BM_SysfsCalls", BM_SysfsCalls)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_SysfsCallsInFolder", BM_SysfsCallsInFolder)
        ->Unit(benchmark::kMicrosecond);
    if (callsOnly) {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    UdevContext udev;
    auto snapshot = snapshotDiskInterfaces(udev.context);
    if (std::string wrong = checkSnapshot(snapshot.get(), static_cast<std::size_t>(expected));
        !wrong.empty()) {
        std::fprintf(stderr, "wrong snapshot: %s\n", wrong.c_str());
        return 1;
    }
    std::printf("snapshot checked: %ld USB disks\n", expected);
    std::fflush(stdout);
    if (onePass) {
        writeLine("pass begins");
        auto traced = snapshotDiskInterfaces(udev.context);
        writeLine("pass ends");
        return traced ? 0 : 1;
    }

    const auto disks = static_cast<double>(expected);
    benchmark::RegisterBenchmark("BM_SnapshotOnSysfs", [&udev, disks](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(snapshotDiskInterfaces(udev.context));
        state.counters["disks"] = disks;
        state.counters["per_disk"] = benchmark::Counter(
            disks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
