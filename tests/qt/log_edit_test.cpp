// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "platform/qt/log_view.h"
#include "qt/qt_dialog_fixture.h"
#include "res/resource.h"
#include "support/log_append_steps.h"

namespace {

// qobject_cast gives nullptr if the IDC_LOG control is not a LogView, so the tests below assume
// the window builds it as one.
platform::qt::LogView* logWidget(qt_testing::QtDialogFixture& f) {
    return qobject_cast<platform::qt::LogView*>(f.window().control(IDC_LOG));
}

TEST(LogEdit, KeepsTheExactTextAndShowsItLineByLine) {
    qt_testing::QtDialogFixture f;
    CQuillPCISPDlg& dlg = f.start();
    dlg.OnClear();
    EXPECT_EQ(f.window().text(IDC_LOG), "");
    dlg.LogAppend("abc");
    dlg.LogAppend("");
    dlg.LogAppend("def");
    // Each append adds CR LF, so the empty append leaves a bare line end; the view shows LF only,
    // and the count of 4 includes the empty line after the last line end.
    EXPECT_EQ(f.window().text(IDC_LOG), "abc\r\n\r\ndef\r\n");
    EXPECT_EQ(logWidget(f)->shownText(), "abc\n\ndef\n");
    EXPECT_EQ(dlg.m_LogEdit.GetLineCount(), 4);
}

TEST(LogEdit, AppendingBringsTheLastLineIntoView) {
    qt_testing::QtDialogFixture f;
    CQuillPCISPDlg& dlg = f.start();
    for (int i = 0; i < 60; ++i) dlg.LogAppend("line " + std::to_string(i));
    QScrollBar* bar = logWidget(f)->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(logWidget(f)->viewport()->rect().contains(logWidget(f)->lineRect(60)));
}

// What the window shows of its log and what the dialog reads back from it.
struct LogView {
    // The first two fields come from the dialog side, its window text and its edit's line count;
    // the rest come from the widget: the shown LF text, its line count, and the scroll position
    // and range.
    std::string text;
    int lines;
    QString shown;
    int blocks;
    int scroll;
    int scrollMaximum;
    // Defaulted equality compares every field, so one EXPECT_EQ checks text, counts and scrolling
    // together.
    bool operator==(const LogView&) const = default;
};

// gtest calls PrintTo for a failing LogView, so a mismatch prints each field by name.
void PrintTo(const LogView& v, std::ostream* os) {
    *os << testing::PrintToString(v.text) << " lines " << v.lines << " shown "
        << testing::PrintToString(v.shown.toStdString()) << " blocks " << v.blocks << " scroll "
        << v.scroll << "/" << v.scrollMaximum;
}

LogView viewOf(qt_testing::QtDialogFixture& f) {
    platform::qt::LogView* edit = logWidget(f);
    return {f.window().text(IDC_LOG),
            f.dlg().m_LogEdit.GetLineCount(),
            edit->shownText(),
            edit->lineCount(),
            edit->verticalScrollBar()->value(),
            edit->verticalScrollBar()->maximum()};
}

TEST(LogEdit, AppendingShowsWhatSettingTheWholeExtendedTextShowed) {
    qt_testing::QtDialogFixture whole, appended;
    whole.start();
    appended.start();
    // Enough lines first that the view scrolls.
    for (int i = 0; i < 40; ++i) {
        // The whole fixture gets each line by setting its entire extended text, the result that
        // LogAppend on the other fixture must match.
        testing_support::AppendWholeText(whole.dlg().m_LogEdit, "line " + std::to_string(i));
        appended.dlg().LogAppend("line " + std::to_string(i));
    }
    // Without a scroll range, the comparison could not show whether appending keeps the scroll
    // position the way setting the whole text does.
    ASSERT_GT(viewOf(appended).scrollMaximum, 0);
    EXPECT_EQ(viewOf(appended), viewOf(whole));
    for (const testing_support::LogStep& step : testing_support::LogSteps()) {
        SCOPED_TRACE(testing::PrintToString(step.text));
        // Set steps replace both logs' text outright, so the appends that follow start from the
        // same text on each side.
        if (step.kind == testing_support::LogStep::Set) {
            whole.dlg().m_LogEdit.SetWindowText(step.text);
            appended.dlg().m_LogEdit.SetWindowText(step.text);
        } else {
            testing_support::AppendWholeText(whole.dlg().m_LogEdit, step.text);
            appended.dlg().LogAppend(step.text);
        }
        EXPECT_EQ(viewOf(appended), viewOf(whole));
    }
}

TEST(LogEdit, WhatTheUserTypedIsReadBackAndAppendedTo) {
    qt_testing::QtDialogFixture f;
    CQuillPCISPDlg& dlg = f.start();
    dlg.OnClear();
    dlg.LogAppend("first");
    // The dialog disables its log; enabled here so that keys reach it.
    logWidget(f)->setEnabled(true);
    // The pasted LF is stored as CR LF, and since the pasted text has no line end of its own, the
    // text ends on "more".
    QApplication::clipboard()->setText("typed\nmore");
    QTest::keyClick(logWidget(f), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(logWidget(f), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.window().text(IDC_LOG), "first\r\ntyped\r\nmore");
    dlg.LogAppend("next");
    // LogAppend writes at the end without first starting a new line, so "next" joins the typed
    // "more" on the same line.
    EXPECT_EQ(f.window().text(IDC_LOG), "first\r\ntyped\r\nmorenext\r\n");
    EXPECT_EQ(logWidget(f)->shownText(), "first\ntyped\nmorenext\n");
}

}  // namespace
