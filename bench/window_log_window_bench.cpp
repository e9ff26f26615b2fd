// SPDX-License-Identifier: Apache-2.0
// The log window open beside the main window: one log append at a given log length, and the
// memory of both windows at 100,000 lines. The log window shows the dialog's own log text: the
// lines are kept once, and an append costs the main log's append and a signal; the log window
// catches up (its scroll bar, a repaint) once per pass of the event loop, whatever the number of
// lines that came meanwhile, as the main window repaints once. Run LogWindowMemory alone
// (--benchmark_filter=LogWindowMemory), as WindowLogMemory is: its peak is then its own.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <fstream>
#include <string>

#include "bench/bench_window.h"
#include "bench/log_appends.h"
#include "platform/qt/log_view.h"
#include "platform/qt/log_window.h"
#include "platform/qt/product_details.h"
#include "platform/qt/qt_window.h"

namespace {

// The main window of the window benchmarks, with its log window shown.
struct WithLogWindow {
    WithLogWindow() {
        window.windows.mainWindow()->show();
        actions.show();
        QCoreApplication::processEvents();
    }

    platform::qt::ProductDetails details;
    bench::BenchWindow window;
    platform::qt::LogWindowActions actions{window.windows, details};
};

void LogWindowAppend(benchmark::State& state) {
    WithLogWindow w;
    bench::RunAppends(state, w.window.dlg, false);
    QCoreApplication::processEvents();
    state.counters["window_lines"] = w.actions.window()->view().lineCount();
}

BENCHMARK(LogWindowAppend)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// A field of /proc/self/status in KiB (VmHWM: peak resident set; VmRSS: resident now).
double StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
    }
    return 0;
}

void LogWindowMemory(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        WithLogWindow w;
        const double before = StatusKiB("VmRSS");
        for (int i = 0; i < lines; ++i) w.window.dlg.LogAppend(bench::kLine);
        QCoreApplication::processEvents();
        state.counters["rss_before_MiB"] = before / 1024;
        state.counters["rss_after_MiB"] = StatusKiB("VmRSS") / 1024;
        state.counters["peak_rss_MiB"] = StatusKiB("VmHWM") / 1024;
        state.counters["lines"] = w.actions.window()->view().lineCount();
    }
}

BENCHMARK(LogWindowMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
