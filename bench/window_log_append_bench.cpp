// SPDX-License-Identifier: Apache-2.0
// One log append at a given log length in the Qt window (drawn offscreen), side by side with
// the whole-text rewrite the log made before. In a file of its own that sorts last, so these run
// after the others: once Qt has built a window, the process's memory is laid out differently and
// the headless benchmarks after it measure slower.
#include <benchmark/benchmark.h>

#include "bench/bench_window.h"
#include "bench/log_appends.h"

namespace {

void Window(benchmark::State& state, bool wholeText) {
    bench::BenchWindow window;
    bench::RunAppends(state, window.dlg, wholeText);
}

BENCHMARK_CAPTURE(Window, append, false)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Window, whole_text, true)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
