// SPDX-License-Identifier: Apache-2.0
// What the tool itself costs per update: the same updates as update_bench.cpp, against a
// responder that answers without simulating flash. Timed whole, from the dialog's start (its
// discovery and the assessment of the product) to the outcome, on the monotonic clock; the
// responder's own time, measured on the same clock around each of its answers, is taken out
// (stand_in_us), so what remains is the tool's. The figures are medians of the updates, so an
// update that another program interrupted does not move them. Against the
// simulated product nothing is taken out. An update that does not end on "Update complete!"
// fails the benchmark. Each figure is also given as a fraction of the time the same bytes take
// on a USB 2.0 wire at 40 MB/s (of_wire_pct, from the median update of each repetition);
// from_press_us is the part from the press on, as these benchmarks timed it before, start_us
// the dialog's start alone (its first discovery and assessment).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// The monotonic clock, as the responder times its answers: the thread's CPU clock would be a
// system call each time, which costs more than many of the answers.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void RunUpdate(benchmark::State& state, const Update& update, bool responder) {
    std::vector<double> times, standIn, fromPress, startUp;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        bench::BenchDialog b;
        std::string error;
        auto product = *sim::makeScenario(update.scenario, b.devices, b.windows, error);
        std::shared_ptr<sim::Responder> stand;
        std::chrono::nanoseconds answering{0};
        if (responder) {
            stand = sim::replaceWithResponder(*product, b.devices, b.windows);
            stand->timeAnswers(&answering);
        }
        b.windows.processPending();
        // From the dialog's start: its discovery and the assessment of the product, the ticks
        // until the button is there to press, the press and the update to its outcome.
        const double start = Seconds();
        b.start();
        const double started = Seconds();
        b.windows.tick(update.ticksBeforeClick);
        const double press = Seconds();
        b.pressUpdate();
        b.windows.tick(update.ticksAfterClick);
        const double end = Seconds();
        const double answers = std::chrono::duration<double>(answering).count();
        const double elapsed = end - start - answers;
        state.SetIterationTime(elapsed);
        times.push_back(elapsed);
        standIn.push_back(answers);
        fromPress.push_back(end - press);
        startUp.push_back(started - start);
        if (!b.outcome.complete()) {
            state.SkipWithError("the update did not end on \"Update complete!\"");
            break;
        }
    }
    if (times.empty()) return;
    // The median of the updates: an update the scheduler interrupted (cold caches after) does
    // not move it.
    const double median = Median(times);
    const double wire = update.wireBytes / kWireBytesPerSecond;
    state.counters["median_us"] = median * 1e6;
    state.counters["stand_in_us"] = Median(standIn) * 1e6;
    state.counters["from_press_us"] = Median(fromPress) * 1e6;
    state.counters["start_us"] = Median(startUp) * 1e6;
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
