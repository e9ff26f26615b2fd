// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the log benchmarks share: a log of a given length, the whole-text append the log made
// before it had an append, and the timed loop.
#include <benchmark/benchmark.h>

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

inline std::string LogOf(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(kLine) + "\r\n";
    return text;
}

// Appends to a log of state.range(0) lines; the log is set back to that length (untimed) each
// time it has grown by 1 %, at least every 100 appends. Reports the time of one append.
inline void RunAppends(benchmark::State& state, CQuillPCISPDlg& dlg, bool wholeText) {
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

}  // namespace bench
