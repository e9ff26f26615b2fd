// SPDX-License-Identifier: Apache-2.0
// What the tool itself costs per update: the same updates as update_bench.cpp, against a
// responder that answers without simulating flash, so nearly all the time measured is the
// tool's. Timed from the press to the outcome (the dialog's set-up is not timed), in CPU time
// of this thread, so that other work on the machine does not count. Each figure is also given
// as a fraction of the time the same bytes take on a USB 2.0 wire at 40 MB/s (of_wire_pct, from
// the median update of each repetition).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "bench/bench_dialog.h"
#include "res/resource.h"
#include "sim/responder.h"
#include "sim/scenario.h"

namespace {

constexpr double kWireBytesPerSecond = 40e6;

struct Update {
    const char* scenario;
    int ticksBeforeClick;
    int ticksAfterClick;
    double wireBytes;  // what the update moves over the bus
};

constexpr Update kMask{"mask0210", 3, 0, 131584};
constexpr Update kTwoStages{"application-old", 1, 7, 135872};

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunUpdate(benchmark::State& state, const Update& update, bool responder) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        bench::BenchDialog b;
        std::string error;
        auto product = *sim::makeScenario(update.scenario, b.devices, b.windows, error);
        std::shared_ptr<sim::Responder> stand;
        if (responder) stand = sim::replaceWithResponder(*product, b.devices, b.windows);
        b.windows.processPending();
        b.start();
        b.windows.tick(update.ticksBeforeClick);
        const double start = ThreadSeconds();
        b.windows.click(IDC_UPDATE_FW);
        b.windows.tick(update.ticksAfterClick);
        const double elapsed = ThreadSeconds() - start;
        state.SetIterationTime(elapsed);
        times.push_back(elapsed);
        if (b.dlg->g_BannerHoldTicks == 0) state.SkipWithError("the update did not complete");
    }
    if (times.empty()) return;
    // The median of the updates: an update the scheduler interrupted (cold caches after) does
    // not move it.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double median = times[times.size() / 2];
    const double wire = update.wireBytes / kWireBytesPerSecond;
    state.counters["median_us"] = median * 1e6;
    state.counters["wire_us"] = wire * 1e6;
    state.counters["of_wire_pct"] = 100.0 * median / wire;
}

void BM_ToolCostMask0210(benchmark::State& state) {
    RunUpdate(state, kMask, true);
}
void BM_ToolCostTwoStages(benchmark::State& state) {
    RunUpdate(state, kTwoStages, true);
}
void BM_SimulatedMask0210(benchmark::State& state) {
    RunUpdate(state, kMask, false);
}
void BM_SimulatedTwoStages(benchmark::State& state) {
    RunUpdate(state, kTwoStages, false);
}

// Repeated so that the mean and its spread are reported.
void Repeated(benchmark::internal::Benchmark* b) {
    b->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(300)
        ->Repetitions(10)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ToolCostMask0210)->Apply(Repeated);
BENCHMARK(BM_ToolCostTwoStages)->Apply(Repeated);
BENCHMARK(BM_SimulatedMask0210)->Apply(Repeated);
BENCHMARK(BM_SimulatedTwoStages)->Apply(Repeated);

}  // namespace
