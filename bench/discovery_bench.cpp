// SPDX-License-Identifier: Apache-2.0
// One discovery pass over 1,000 USB disks of other products (two log lines each), with an empty
// log and with 20,000 lines already in it; on the headless window, and on the terminal, whose
// printer writes every line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ostream>

#include "app/quill_pcisp_dlg.h"
#include "bench/bench_dialog.h"
#include "frontend/text_printer.h"

namespace {

void AttachOtherDisks(sim::SimulatedDeviceSystem& devices, int count) {
    for (int i = 0; i < count; ++i) {
        char parent[64];
        std::snprintf(parent, sizeof parent, "USB\\VID_0781&PID_5567\\4C53%08d", i);
        sim::DiskEntry disk;
        disk.path = "sim:/dev/sg" + std::to_string(1000 + i);
        disk.parentDeviceId = parent;
        devices.attach(std::move(disk), false);
    }
}

void RunPasses(benchmark::State& state, bench::BenchDialog& b) {
    const int disks = 1000;
    const int logLines = static_cast<int>(state.range(0));
    AttachOtherDisks(b.devices, disks);
    b.start();
    std::string before;
    for (int i = 0; i < logLines; ++i) before += "SendSCSICommand FAIL : >0x2<\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        b.dlg->m_LogEdit.SetWindowText(before);
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.dlg->USBFound());
    }
    state.SetLabel(std::to_string(disks) + " disks, " + std::to_string(logLines) + " lines before");
}

void BM_DiscoveryOtherDisks(benchmark::State& state) {
    bench::BenchDialog b;
    RunPasses(state, b);
}
BENCHMARK(BM_DiscoveryOtherDisks)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DiscoveryOtherDisksPrinted(benchmark::State& state) {
    bench::BenchDialog b;
    bench::Discard sink;
    std::ostream out(&sink);
    frontend::TextPrinter printer(out);
    b.events.subscribe(printer);
    RunPasses(state, b);
}
BENCHMARK(BM_DiscoveryOtherDisksPrinted)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
