// SPDX-License-Identifier: Apache-2.0
// One log append at a given log length, side by side: the append the dialog makes, and the
// whole-text rewrite it made before (text read, extended, set again), on each host: the
// headless window and the terminal (headless window and text printer). The Qt window's are in
// window_log_append_bench.cpp.
#include <benchmark/benchmark.h>

#include <ostream>

#include "app/quill_pcisp_dlg.h"
#include "bench/bench_dialog.h"
#include "bench/log_appends.h"
#include "frontend/text_printer.h"
#include "res/resource.h"

namespace {

void Headless(benchmark::State& state, bool wholeText) {
    bench::BenchDialog b;
    b.start();
    bench::RunAppends(state, *b.dlg, wholeText);
}

void Terminal(benchmark::State& state, bool wholeText) {
    bench::BenchDialog b;
    bench::Discard sink;
    std::ostream out(&sink);
    frontend::TextPrinter printer(out);
    b.events.subscribe(printer);
    b.start();
    bench::RunAppends(state, *b.dlg, wholeText);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
}

BENCHMARK_CAPTURE(Headless, append, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Headless, whole_text, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Terminal, append, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Terminal, whole_text, true)->Apply(Sizes);

}  // namespace
