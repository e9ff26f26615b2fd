// SPDX-License-Identifier: Apache-2.0
// The log, the trace field, the banner, the progress bar and the small buttons.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "support/dialog_fixture.h"

using testing_support::DialogFixture;

namespace {

// OnClear first empties the log, so each expectation is exactly what the appends produced: every
// LogAppend adds its text followed by CR LF, and even an empty append adds a CR LF of its own.
TEST(Log, AppendsLinesWithCrLfAndScrollsToTheEnd) {
    DialogFixture f;
    f.start();
    f.dlg().OnClear();
    f.dlg().LogAppend("abc");
    EXPECT_EQ(f.window().text(IDC_LOG), "abc\r\n");
    f.dlg().LogAppend("def");
    EXPECT_EQ(f.window().text(IDC_LOG), "abc\r\ndef\r\n");
    f.dlg().LogAppend("");
    EXPECT_EQ(f.window().text(IDC_LOG), "abc\r\ndef\r\n\r\n");
    // Four lines, the last one empty: the view has scrolled down to it.
    EXPECT_EQ(f.window().lineCount(IDC_LOG), 4);
    // The first visible line is counted from zero, so 3 is the fourth line: the empty one after
    // the final CR LF.
    EXPECT_EQ(f.window().control(IDC_LOG).firstVisibleLine, 3);
}

TEST(Log, TraceGoesToTheHiddenFieldOnly) {
    DialogFixture f;
    f.start();
    // The log is captured as it is after start() rather than assumed empty, so the last check
    // depends only on TraceAppend leaving it unchanged.
    std::string log = f.window().text(IDC_LOG);
    f.dlg().TraceAppend("DUT FW Updating...");
    EXPECT_EQ(f.window().text(IDC_TRACE), "DUT FW Updating...\r\n");
    EXPECT_EQ(f.window().text(IDC_LOG), log);
}

// Nine calls are more than enough to reach the top, and progress() still reads 7, so the bar holds
// at 7 instead of going past it.
TEST(Progress, AdvanceStopsAtTheTop) {
    DialogFixture f;
    f.start();
    for (int i = 0; i < 9; ++i) f.dlg().ProgressAdvance();
    EXPECT_EQ(f.progress(), 7);
}

TEST(Buttons, TestShowsUpdatingAndClearEmptiesTheLogEvenThoughDisabled) {
    DialogFixture f;
    f.start();
    f.windows.click(IDC_TEST);  // disabled: a click does nothing
    EXPECT_EQ(f.banner(), "Standby");
    // post() delivers the command without going through the button, so the handler runs although
    // the button is disabled: the banner switches to "Updating...", and a posted Clear empties the
    // log the same way.
    f.windows.post(IDC_TEST);
    EXPECT_EQ(f.banner(), "Updating...");
    f.windows.post(IDC_CLEAR);
    EXPECT_EQ(f.window().text(IDC_LOG), "");
}

TEST(Browse, ConfirmedSetsThePathAndReArmsTheAssessment) {
    DialogFixture f;
    f.start();
    // The flag is cleared and both verdicts set beforehand, so the checks below show that the
    // confirmed dialog is what sets the flag to 1 and zeroes both verdicts, which makes the
    // product be assessed again.
    f.dlg().g_FirmwareFileOk = 0;
    f.dlg().g_EF64_Verdict = 2;
    f.dlg().g_EF32_0_Verdict = 3;
    f.windows.scriptFileDialog("/home/user/fw/new.binx");
    f.windows.click(IDC_BROWSE);
    EXPECT_EQ(f.window().text(IDC_FW_FILE), "/home/user/fw/new.binx");
    EXPECT_EQ(f.dlg().g_FirmwareFileOk, 1);
    EXPECT_EQ(f.dlg().g_EF64_Verdict, 0);
    EXPECT_EQ(f.dlg().g_EF32_0_Verdict, 0);
    ASSERT_EQ(f.windows.fileDialogs().size(), 1u);
    const auto& spec = f.windows.fileDialogs()[0];
    // The main browse asks for .binx images: the filter lists the BINX pattern and then all files,
    // with "|" between its parts and a doubled "|" at the end.
    EXPECT_EQ(spec.defaultExt, ".binx|");
    EXPECT_EQ(spec.fileName, "*.binx");
    EXPECT_EQ(spec.flags, 6u);
    EXPECT_EQ(spec.filter, "Image file(*.BINX)|*.BINX|All files(*.*)|*.*||");
}

TEST(Browse, CancelledKeepsPathAndFlagButClearsVerdicts) {
    DialogFixture f;
    f.start();
    f.windows.scriptFileDialog("/tmp/a.binx");
    f.windows.click(IDC_BROWSE);
    // The first browse gives the field a path; the flag and verdicts are then changed so that the
    // cancelled second browse can be seen keeping the path and flag while still zeroing both
    // verdicts.
    f.dlg().g_FirmwareFileOk = 0;
    f.dlg().g_EF64_Verdict = 3;
    f.dlg().g_EF32_0_Verdict = 3;
    f.windows.scriptFileDialog(std::nullopt);
    f.windows.click(IDC_BROWSE);
    EXPECT_EQ(f.window().text(IDC_FW_FILE), "/tmp/a.binx");
    EXPECT_EQ(f.dlg().g_FirmwareFileOk, 0);
    EXPECT_EQ(f.dlg().g_EF64_Verdict, 0);
    EXPECT_EQ(f.dlg().g_EF32_0_Verdict, 0);
}

TEST(Browse, TheSecondBrowseOnlyFillsItsField) {
    DialogFixture f;
    f.start();
    // The auxiliary browse writes only its own field: the EF64 verdict set here stays 3, and its
    // dialog has no default extension and offers only all files.
    f.dlg().g_EF64_Verdict = 3;
    f.windows.scriptFileDialog("/tmp/other.bin");
    f.windows.post(IDC_BROWSE_AUX);
    EXPECT_EQ(f.window().text(IDC_AUX_FILE), "/tmp/other.bin");
    EXPECT_EQ(f.dlg().g_EF64_Verdict, 3);
    const auto& spec = f.windows.fileDialogs().back();
    EXPECT_EQ(spec.defaultExt, "");
    EXPECT_EQ(spec.fileName, "*.*");
    EXPECT_EQ(spec.filter, "All files(*.*)|*.*||");
}

TEST(Browse, TicksGoOnWhileTheFileDialogIsOpen) {
    DialogFixture f;
    f.start();
    // The second argument keeps the scripted dialog open for three ticks; the count of 3 after the
    // click shows the timer keeps firing while the modal dialog runs.
    f.windows.scriptFileDialog(std::nullopt, 3);
    f.windows.click(IDC_BROWSE);
    EXPECT_EQ(f.windows.ticks(), 3u);
}

}  // namespace
