// SPDX-License-Identifier: Apache-2.0
// Appending to the log leaves exactly what setting the whole extended text left.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "support/dialog_fixture.h"
#include "support/log_append_steps.h"

using testing_support::DialogFixture;
using testing_support::LogStep;

namespace {

// Starts its fixture on construction, so the two dialogs compared below begin from the same
// started state.
struct PrintedDialog {
    PrintedDialog() { f.start(); }
    DialogFixture f;
};

// Each step is applied to two dialogs: a Set step replaces the whole text in both, and any other
// step goes through AppendWholeText on one and LogAppend on the other. After every step the text,
// the line count and the first visible line must match, so LogAppend must leave what rebuilding
// the full text would leave. SCOPED_TRACE prints the step text when a check fails.
TEST(LogAppend, LeavesTheSameTextLinesScrollAndPrintedLinesAsAWholeTextSet) {
    PrintedDialog whole, appended;
    for (const LogStep& step : testing_support::LogSteps()) {
        SCOPED_TRACE(testing::PrintToString(step.text));
        if (step.kind == LogStep::Set) {
            whole.f.dlg().m_LogEdit.SetWindowText(step.text);
            appended.f.dlg().m_LogEdit.SetWindowText(step.text);
        } else {
            testing_support::AppendWholeText(whole.f.dlg().m_LogEdit, step.text);
            appended.f.dlg().LogAppend(step.text);
        }
        const auto& w = whole.f.window().control(IDC_LOG);
        const auto& a = appended.f.window().control(IDC_LOG);
        EXPECT_EQ(a.text, w.text);
        EXPECT_EQ(appended.f.window().lineCount(IDC_LOG), whole.f.window().lineCount(IDC_LOG));
        EXPECT_EQ(a.firstVisibleLine, w.firstVisibleLine);
    }
    // Only a CR LF pair ends a line: the lone CR before "\r\n" and the lone LF stay inside their
    // lines, so four CR LF pairs give 5 lines, the last one empty.
    EXPECT_EQ(appended.f.window().text(IDC_LOG),
              "ends in CR\r\r\nstarts with CR LF\r\ntail\r\r\n\n\r\n");
    EXPECT_EQ(appended.f.window().lineCount(IDC_LOG), 5);
}

TEST(LogAppend, TheTraceFieldGetsTheSameTextAsAWholeTextSet) {
    DialogFixture whole, appended;
    whole.start();
    appended.start();
    // The whole-text side is rebuilt by hand as old text + line + CR LF; the lines include an
    // empty one, a lone CR and an embedded LF.
    for (const char* line : {"DUT FW Updating...", "", "\r", "x\ny"}) {
        whole.dlg().m_TraceEdit.SetWindowText(whole.dlg().m_TraceEdit.GetWindowText() + line +
                                              "\r\n");
        appended.dlg().TraceAppend(line);
    }
    EXPECT_EQ(appended.window().text(IDC_TRACE), whole.window().text(IDC_TRACE));
    EXPECT_EQ(appended.window().lineCount(IDC_TRACE), whole.window().lineCount(IDC_TRACE));
}

}  // namespace
