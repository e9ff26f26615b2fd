// SPDX-License-Identifier: Apache-2.0
// The Linux backend's snapshot of the present disks, per disk, on a mocked sysfs of N USB disks
// of other products. Runs inside umockdev:
//   umockdev-wrapper build/bench/linux/quill_linux_bench
#include <benchmark/benchmark.h>
#include <libudev.h>
#include <umockdev.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/disk_identity.h"
#include "platform/linux/disk_interface_snapshot.h"

namespace {

bool InMockEnvironment() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr &&
           std::string(preload).find("libumockdev-preload") != std::string::npos;
}

// One USB disk as the kernel shows it: USB device, interface, SCSI host, target, device, sg node.
std::string UsbDiskRecord(int n) {
    char ids[64];
    std::snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", 0x1000 + n % 7,
                  0x2000 + n);
    std::string num = std::to_string(n);
    std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + num;
    std::string interface = usb + "/1-" + num + ":1.0";
    std::string host = interface + "/host" + num;
    std::string target = host + "/target" + num + ":0:0";
    std::string device = target + "/" + num + ":0:0:0";
    std::string sg = device + "/scsi_generic/sg" + num;
    return "P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + ids + "A: serial=SN" +
           num + "\n\n" + "P: " + interface +
           "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
           "L: driver=../../../../../../bus/usb/drivers/usb-storage\n\n" +
           "P: " + host + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_host\n\n" + "P: " + target +
           "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_target\n\n" + "P: " + device +
           "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\nA: type=0\n\n" + "P: " + sg + "\nN: sg" +
           num + "\nE: SUBSYSTEM=scsi_generic\nE: DEVNAME=/dev/sg" + num + "\n\n";
}

void BM_SnapshotPerDisk(benchmark::State& state) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr ||
        std::string(preload).find("libumockdev-preload") == std::string::npos) {
        state.SkipWithError("run it inside umockdev-wrapper");
        return;
    }
    const int disks = static_cast<int>(state.range(0));
    UMockdevTestbed* testbed = umockdev_testbed_new();
    std::string records;
    // Numbers from 1000 up keep the mocked nodes far from any real one.
    for (int i = 0; i < disks; ++i) records += UsbDiskRecord(1000 + i);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, records.c_str(), &error)) {
        state.SkipWithError(error ? error->message : "mocked sysfs rejected");
        g_clear_error(&error);
        g_object_unref(testbed);
        return;
    }
    udev* context = udev_new();
    std::size_t seen = 0;
    for (auto _ : state) {
        auto snapshot = platform::linux_backend::snapshotDiskInterfaces(context);
        seen = 0;
        while (snapshot && snapshot->exists(seen)) ++seen;
        benchmark::DoNotOptimize(snapshot);
    }
    if (seen != static_cast<std::size_t>(disks)) state.SkipWithError("disks missing");
    state.counters["per_disk"] = benchmark::Counter(
        static_cast<double>(disks),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    udev_unref(context);
    g_object_unref(testbed);
}
BENCHMARK(BM_SnapshotPerDisk)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same reads on the machine's own sysfs, where no disks can be added: the identity of the
// device deepest below /sys/devices, read with a fresh reader each time, so that every parent
// folder is read. Run it outside umockdev; its system calls per read: strace -c.
void BM_IdentityOnRealSysfs(benchmark::State& state) {
    if (InMockEnvironment()) {
        state.SkipWithError("run it outside umockdev-wrapper");
        return;
    }
    std::string deepest;
    auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it("/sys/devices", error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().filename() == "uevent" &&
            depth(it->path().parent_path().string()) > depth(deepest))
            deepest = it->path().parent_path().string();
    }
    if (deepest.empty()) {
        state.SkipWithError("no device in /sys/devices");
        return;
    }
    state.SetLabel(deepest);
    for (auto _ : state) {
        platform::linux_backend::DiskIdentityReader reader;
        benchmark::DoNotOptimize(reader.read(deepest));
    }
}
BENCHMARK(BM_IdentityOnRealSysfs)->Unit(benchmark::kMicrosecond);

}  // namespace
