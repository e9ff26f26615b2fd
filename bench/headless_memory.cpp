// SPDX-License-Identifier: Apache-2.0
// The memory of a headless run that logs without end: the dialog on the terminal host as
// `quill-pcisp --headless --simulate mask0210 --fault MASK_QUERY:check-condition --tick-ms 1`
// runs it, a Mask Code product whose probe always fails ticking every millisecond, but in
// virtual time, so that a million lines take seconds instead of a quarter of an hour. The lines
// go to a stream that counts them and keeps nothing. Prints the lines printed and the resident
// set at the start, at the end and at its peak (VmHWM), in KiB.
//
//   quill_headless_memory [LINES]   (default 1000000)
//
// Exit status 1 when the run ended before it had printed LINES lines.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <variant>

#include "frontend/headless_run.h"
#include "frontend/options.h"
#include "platform/headless/headless_window_system.h"
#include "sim/simulated_device_system.h"

namespace {

// A field of /proc/self/status in KiB (VmHWM: peak resident set; VmRSS: resident now).
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Counts the lines written to it and keeps nothing.
class LineCounter final : public std::streambuf {
  public:
    long lines = 0;

  protected:
    int_type overflow(int_type c) override {
        if (c == '\n') ++lines;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) lines += s[i] == '\n';
        return n;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const long wanted = argc > 1 ? std::atol(argv[1]) : 1000000;
    const char* args[] = {"quill-pcisp", "--headless", "--simulate",
                          "mask0210",    "--fault",    "MASK_QUERY:check-condition",
                          "--tick-ms",   "1"};
    LineCounter outLines, errLines;
    std::ostream out(&outLines), err(&errLines);
    auto parsed = frontend::ParseOptions(static_cast<int>(std::size(args)), args, out, err);
    const auto* options = std::get_if<frontend::Options>(&parsed);
    if (options == nullptr) return 2;

    const long startKiB = StatusKiB("VmRSS");
    sim::SimulatedDeviceSystem bus;
    platform::headless::HeadlessWindowSystem windows;
    // Ends the dialog once the lines asked for are out, as an interrupt would.
    windows.setTickHook([&] {
        if (outLines.lines >= wanted && windows.mainWindow() != nullptr)
            windows.mainWindow()->endDialog(0);
    });
    frontend::RunDialog(*options, windows, bus, &bus, out, err);
    std::printf(
        "lines printed: %ld\nticks: %llu\nrss at start: %ld KiB\nrss at end: %ld KiB\n"
        "peak rss: %ld KiB\n",
        outLines.lines, static_cast<unsigned long long>(windows.ticks()), startKiB,
        StatusKiB("VmRSS"), StatusKiB("VmHWM"));
    return outLines.lines >= wanted ? 0 : 1;
}
