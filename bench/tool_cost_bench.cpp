// What the tool itself costs per update: the same updates as update_bench.cpp, against a
// responder that answers without simulating flash, so nearly all the time measured is the
// tool's. Timed from the press to the outcome (the dialog's set-up is not timed). Each figure
// is also given as a fraction of the time the same bytes take on a USB 2.0 wire at 40 MB/s.
#include <benchmark/benchmark.h>

#include <chrono>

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

void RunUpdate(benchmark::State& state, const Update& update, bool responder) {
    double seconds = 0;
    for (auto _ : state) {
        bench::BenchDialog b;
        std::string error;
        auto product = *sim::makeScenario(update.scenario, b.devices, b.windows, error);
        std::shared_ptr<sim::Responder> stand;
        if (responder) stand = sim::replaceWithResponder(*product, b.devices, b.windows);
        b.windows.processPending();
        b.start();
        b.windows.tick(update.ticksBeforeClick);
        const auto start = std::chrono::steady_clock::now();
        b.windows.click(IDC_UPDATE_FW);
        b.windows.tick(update.ticksAfterClick);
        const auto end = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        if (b.dlg->g_BannerHoldTicks == 0) state.SkipWithError("the update did not complete");
    }
    const double wire = update.wireBytes / kWireBytesPerSecond;
    state.counters["wire_us"] = wire * 1e6;
    state.counters["of_wire_pct"] =
        100.0 * seconds / static_cast<double>(state.iterations()) / wire;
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
