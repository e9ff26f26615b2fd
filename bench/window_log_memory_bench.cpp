// SPDX-License-Identifier: Apache-2.0
// The window's memory with a long log: the peak resident set of the process after the window
// has taken 100,000 log lines through the log's own append and drawn them. Run it alone
// (--benchmark_filter=WindowLogMemory) so that the peak is the window's, not another
// benchmark's.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <fstream>
#include <string>

#include "bench/bench_window.h"
#include "bench/log_appends.h"

namespace {

// A field of /proc/self/status in KiB (VmHWM: peak resident set; VmRSS: resident now).
double StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
    }
    return 0;
}

void WindowLogMemory(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::BenchWindow window;
        CQuillPCISPDlg& dlg = window.dlg;
        const double before = StatusKiB("VmRSS");
        for (int i = 0; i < lines; ++i) dlg.LogAppend(bench::kLine);
        QCoreApplication::processEvents();
        state.counters["rss_before_MiB"] = before / 1024;
        state.counters["rss_after_MiB"] = StatusKiB("VmRSS") / 1024;
        state.counters["peak_rss_MiB"] = StatusKiB("VmHWM") / 1024;
        state.counters["lines"] = dlg.m_LogEdit.GetLineCount();
    }
}

BENCHMARK(WindowLogMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
