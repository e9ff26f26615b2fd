// SPDX-License-Identifier: Apache-2.0
// Many simulated products updated at once in line mode, in real time: with the eFlash
// latencies of real controllers the line should take about as long as its slowest product;
// without latencies, what each port costs the line should not grow with the number of ports.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "frontend/line_run.h"
#include "frontend/options.h"
#include "sim/simulated_device_system.h"

namespace {

frontend::Options LineOptions(int products, std::vector<const char*> more) {
    static std::string list;
    list.clear();
    for (int i = 0; i < products; ++i) list += (i == 0 ? "" : ",") + std::string("application-old");
    std::vector<const char*> argv{"quill-pcisp", "--headless", "--all",
                                  "--update",    "--simulate", list.c_str()};
    argv.insert(argv.end(), more.begin(), more.end());
    std::ostringstream ignored;
    auto parsed =
        frontend::ParseOptions(static_cast<int>(argv.size()), argv.data(), ignored, ignored);
    return std::get<frontend::Options>(parsed);
}

void RunLines(benchmark::State& state, const frontend::Options& options) {
    for (auto _ : state) {
        sim::SimulatedDeviceSystem bus;
        std::ostringstream out, err;
        if (frontend::RunLine(options, bus, &bus, out, err) != 0)
            state.SkipWithError("a product did not complete");
    }
}

void BM_LineUpdateRealisticTiming(benchmark::State& state) {
    RunLines(state, LineOptions(static_cast<int>(state.range(0)),
                                {"--tick-ms", "50", "--simulate-timing", "realistic"}));
}
BENCHMARK(BM_LineUpdateRealisticTiming)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Products without latencies on a 5 ms tick: the line's own cost. Each product's two-stage
// update is a fixed number of ticks, so a line whose cost per port does not grow with the
// number of ports takes the same time per product at 1,024 ports as at 16 once the machine is
// busy, and less before. "per_product" is the wall time of the whole line over its products.
void BM_LineUpdateManyPorts(benchmark::State& state) {
    const auto products = static_cast<int>(state.range(0));
    RunLines(state, LineOptions(products, {"--tick-ms", "5"}));
    state.counters["per_product"] = benchmark::Counter(
        static_cast<double>(products),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LineUpdateManyPorts)
    ->Arg(16)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
