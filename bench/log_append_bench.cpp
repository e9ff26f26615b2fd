// One log append at a given log length, side by side: the append the dialog makes, and the
// whole-text rewrite it made before (text read, extended, set again), on each host: the
// headless window, the terminal (headless window and event printer) and the Qt window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <streambuf>

#include "app/quill_pcisp_dlg.h"
#include "bench/bench_dialog.h"
#include "platform/qt/qt_window_system.h"
#include "platform/terminal/event_printer.h"
#include "res/resource.h"

namespace {

constexpr const char* kLine = "SendSCSICommand FAIL : >0x2<";

// An output stream that keeps nothing: the printer's own work without a terminal behind it.
class Discard final : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void AppendWholeText(CEdit& edit, const std::string& line) {
    std::string text = edit.GetWindowText();
    text += line;
    text += "\r\n";
    edit.SetWindowText(text);
    edit.LineScroll(edit.GetLineCount());
}

std::string LogOf(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(kLine) + "\r\n";
    return text;
}

// Appends to a log of state.range(0) lines; the log is set back to that length (untimed) each
// time it has grown by 1 %, at least every 100 appends. Reports the time of one append.
void RunAppends(benchmark::State& state, CQuillPCISPDlg& dlg, bool wholeText) {
    const int lines = static_cast<int>(state.range(0));
    const std::string before = LogOf(lines);
    auto reset = [&] {
        dlg.m_LogEdit.SetWindowText(before);
        dlg.m_LogEdit.LineScroll(dlg.m_LogEdit.GetLineCount());
    };
    reset();
    const std::int64_t resetEvery = std::max(100, lines / 100);
    std::int64_t since = 0;
    for (auto _ : state) {
        if (wholeText)
            AppendWholeText(dlg.m_LogEdit, kLine);
        else
            dlg.LogAppend(kLine);
        if (++since == resetEvery) {
            state.PauseTiming();
            reset();
            since = 0;
            state.ResumeTiming();
        }
    }
    state.SetLabel(std::to_string(lines) + " lines before");
}

void Headless(benchmark::State& state, bool wholeText) {
    bench::BenchDialog b;
    b.start();
    RunAppends(state, *b.dlg, wholeText);
}

void Terminal(benchmark::State& state, bool wholeText) {
    bench::BenchDialog b;
    Discard sink;
    std::ostream out(&sink);
    platform::terminal::EventPrinter printer(b.windows, out);
    b.windows.addObserver(&printer);
    b.start();
    RunAppends(state, *b.dlg, wholeText);
}

void Window(benchmark::State& state, bool wholeText) {
    sim::SimulatedDeviceSystem devices;
    res::EmbeddedResources resources;
    platform::qt::QtWindowSystem windows;
    platform::Platform platform{windows, devices, resources};
    windows.watchDevices(devices);
    CQuillPCISPDlg dlg(platform);
    windows.open(dlg);
    RunAppends(state, dlg, wholeText);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000);
}

BENCHMARK_CAPTURE(Headless, append, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Headless, whole_text, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Terminal, append, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Terminal, whole_text, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Window, append, false)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Window, whole_text, true)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
