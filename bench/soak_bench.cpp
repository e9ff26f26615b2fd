// SPDX-License-Identifier: Apache-2.0
// A long run in virtual time: 24 hours of one-second ticks with a Mask Code device whose probe
// always fails, so the log grows all day. Reports how much the tool's heap and resident memory
// grew against the bytes of log text (and what the log's string holds room for).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "bench/bench_dialog.h"
#include "res/resource.h"
#include "sim/fault_injection.h"
#include "sim/scenario.h"

namespace {

// Bytes allocated from the heap, the blocks malloc maps on their own included.
double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Resident and peak resident set of this process, in bytes.
std::pair<double, double> Resident() {
    std::ifstream status("/proc/self/status");
    double rss = 0, peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) * 1024;
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) * 1024;
    }
    return {rss, peak};
}

void BM_Soak24HoursFailingMaskProbe(benchmark::State& state) {
    const int hours = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::BenchDialog b;
        std::string error;
        auto product = *sim::makeScenario("mask0210", b.devices, b.windows, error);
        product->faults().add(*sim::parseFault("MASK_QUERY:check-condition", error));
        b.windows.processPending();
        b.start();
        // A first hour settles what is allocated once.
        b.windows.tick(3600);
        product->trace().clear();
        const std::size_t logBefore = b.windows.mainWindow()->control(IDC_LOG).text.size();
        const std::size_t roomBefore = b.windows.mainWindow()->control(IDC_LOG).text.capacity();
        const double heapBefore = HeapInUse();
        const auto [rssBefore, peakBefore] = Resident();
        for (int hour = 0; hour < hours; ++hour) {
            b.windows.tick(3600);
            // The simulated product keeps every request it saw; that is not the tool's memory.
            product->trace().clear();
        }
        const auto& log = b.windows.mainWindow()->control(IDC_LOG).text;
        const auto [rssAfter, peakAfter] = Resident();
        state.counters["log_lines"] = b.windows.mainWindow()->lineCount(IDC_LOG);
        state.counters["log_bytes_added"] = static_cast<double>(log.size() - logBefore);
        state.counters["log_capacity_added"] =
            static_cast<double>(log.capacity()) - static_cast<double>(roomBefore);
        state.counters["heap_growth"] = HeapInUse() - heapBefore;
        state.counters["rss_growth"] = rssAfter - rssBefore;
        state.counters["peak_rss"] = peakAfter;
        benchmark::DoNotOptimize(peakBefore);
    }
}
BENCHMARK(BM_Soak24HoursFailingMaskProbe)->Arg(24)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
