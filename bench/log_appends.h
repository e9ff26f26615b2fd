// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the log benchmarks share: a log of a given length, the whole-text append the log made
// before it had an append, and the loop that times the appends alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <string>

#include "app/quill_pcisp_dlg.h"

namespace bench {

inline constexpr const char* kLine = "SendSCSICommand FAIL : >0x2<";

inline void AppendWholeText(CEdit& edit, const std::string& line) {
    std::string text = edit.GetWindowText();
    text += line;
    text += "\r\n";
    edit.SetWindowText(text);
    edit.LineScroll(edit.GetLineCount());
}

inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline std::string LogOf(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(kLine) + "\r\n";
    return text;
}

// Appends to a log of state.range(0) lines; the log is set back to that length each time it has
// grown by 1 %, at least every 100 appends. Only the appends are timed: each iteration is one
// such batch, timed on its own in CPU time of the thread (two clock reads per batch, so that
// their cost is spread over at least 100 appends), so the setting back is never in a figure. The
// time of one append is the counter append_us. Register with UseManualTime().
inline void RunAppends(benchmark::State& state, CQuillPCISPDlg& dlg, bool wholeText) {
    const int lines = static_cast<int>(state.range(0));
    const std::string before = LogOf(lines);
    const int batch = std::max(100, lines / 100);
    std::int64_t appends = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Set back, and one append untimed: a text just set has no room beyond its length, so
        // the first append after it moves the whole text, which in a run happens only each
        // time the text has doubled.
        dlg.m_LogEdit.SetWindowText(before);
        dlg.m_LogEdit.LineScroll(dlg.m_LogEdit.GetLineCount());
        if (wholeText)
            AppendWholeText(dlg.m_LogEdit, kLine);
        else
            dlg.LogAppend(kLine);
        const double start = ThreadSeconds();
        for (int i = 0; i < batch; ++i) {
            if (wholeText)
                AppendWholeText(dlg.m_LogEdit, kLine);
            else
                dlg.LogAppend(kLine);
        }
        const double took = ThreadSeconds() - start;
        state.SetIterationTime(took);
        seconds += took;
        appends += batch;
    }
    if (dlg.m_LogEdit.GetLineCount() != lines + batch + 2)
        state.SkipWithError("the log does not hold the lines appended");
    state.counters["append_us"] = appends > 0 ? 1e6 * seconds / static_cast<double>(appends) : 0;
    state.SetLabel(std::to_string(lines) + " lines before, " + std::to_string(batch) +
                   " appends per batch");
}

}  // namespace bench
