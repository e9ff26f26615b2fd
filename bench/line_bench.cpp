// SPDX-License-Identifier: Apache-2.0
// Many simulated products with the eFlash latencies of real controllers, updated at once in
// line mode, in real time: the line should take about as long as its slowest product.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "frontend/line_run.h"
#include "frontend/options.h"
#include "sim/simulated_device_system.h"

namespace {

void BM_LineUpdateRealisticTiming(benchmark::State& state) {
    std::string list;
    for (int i = 0; i < state.range(0); ++i)
        list += (i == 0 ? "" : ",") + std::string("application-old");
    const char* argv[] = {"quill-pcisp", "--headless", "--all", "--update",          "--simulate",
                          list.c_str(),  "--tick-ms",  "50",    "--simulate-timing", "realistic"};
    std::ostringstream ignored;
    auto parsed = frontend::ParseOptions(static_cast<int>(std::size(argv)), argv, ignored, ignored);
    const auto& options = std::get<frontend::Options>(parsed);
    for (auto _ : state) {
        sim::SimulatedDeviceSystem bus;
        std::ostringstream out, err;
        if (frontend::RunLine(options, bus, &bus, out, err) != 0)
            state.SkipWithError("a product did not complete");
    }
}
BENCHMARK(BM_LineUpdateRealisticTiming)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
