// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <string>
#include <vector>

#include "platform/qt/log_view.h"
#include "qt/qt_dialog_fixture.h"
#include "res/resource.h"
#include "support/log_append_steps.h"

namespace {

using platform::qt::LogView;

// The log as the window kept it before it had a view of its own: the exact text beside a plain
// text edit that shows it with LF line ends, an append inserted at the end unless it completes
// a CR LF, in which case the whole text is set again.
class PlainEditLog {
  public:
    explicit PlainEditLog(QWidget* parent) : edit(new QPlainTextEdit(parent)) {
        edit->setFrameShape(QFrame::StyledPanel);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    void set(const std::string& whole) {
        text = whole;
        edit->setPlainText(display(whole));
    }

    void append(const std::string& more) {
        if (!text.empty() && text.back() == '\r' &&
            (more.front() == '\n' || more.starts_with("\r\n"))) {
            set(text + more);
            return;
        }
        text += more;
        QTextCursor end(edit->document());
        end.movePosition(QTextCursor::End);
        end.insertText(display(more));
    }

    std::string text;
    QPlainTextEdit* edit;

  private:
    static QString display(const std::string& text) {
        return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
};

struct Shown {
    std::string text;
    QString shown;
    int lines;
    int scroll;
    int scrollMaximum;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << testing::PrintToString(s.text) << " shown "
        << testing::PrintToString(s.shown.toStdString()) << " lines " << s.lines << " scroll "
        << s.scroll << "/" << s.scrollMaximum;
}

Shown shownBy(const LogView& view) {
    return {view.text(), view.shownText(), view.lineCount(), view.verticalScrollBar()->value(),
            view.verticalScrollBar()->maximum()};
}

Shown shownBy(const PlainEditLog& log) {
    return {log.text, log.edit->toPlainText(), log.edit->blockCount(),
            log.edit->verticalScrollBar()->value(), log.edit->verticalScrollBar()->maximum()};
}

// One thing done to both: the dialog's whole-text set or log append (the line, CR LF, then a
// scroll by the line count), a scroll by some lines, a new height, or the window shown.
struct Step {
    enum Kind { Set, Append, Scroll, Height, Show } kind;
    std::string text;
    int amount = 0;
};

std::vector<Step> steps() {
    std::vector<Step> steps;
    // Lines logged before the window is shown, as at start-up.
    for (int i = 0; i < 30; ++i) steps.push_back({Step::Append, "early " + std::to_string(i)});
    steps.push_back({Step::Show, {}});
    for (const testing_support::LogStep& s : testing_support::LogSteps())
        steps.push_back(
            {s.kind == testing_support::LogStep::Set ? Step::Set : Step::Append, s.text});
    for (int i = 0; i < 40; ++i) steps.push_back({Step::Append, "line " + std::to_string(i)});
    steps.push_back({Step::Scroll, {}, -7});
    steps.push_back({Step::Append, "while scrolled up"});
    steps.push_back({Step::Scroll, {}, -1000});
    steps.push_back({Step::Height, {}, 100});
    steps.push_back({Step::Scroll, {}, 1000});
    steps.push_back({Step::Height, {}, 231});
    steps.push_back({Step::Append, "\r\r"});
    steps.push_back({Step::Append, "\n\r\r\r"});
    steps.push_back({Step::Set, "one line, then a short log\r\n"});
    steps.push_back({Step::Append, "two"});
    return steps;
}

TEST(LogView, CountsScrollsAndShowsLinesAsAPlainTextEditDid) {
    QWidget window;
    window.resize(900, 300);
    auto* view = new LogView(&window);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PlainEditLog plain(&window);
    view->setGeometry(10, 10, 400, 231);
    plain.edit->setGeometry(420, 10, 400, 231);
    view->setText({});
    plain.set({});
    ASSERT_EQ(shownBy(*view), shownBy(plain));
    for (const Step& step : steps()) {
        SCOPED_TRACE(testing::PrintToString(step.text) + " " + std::to_string(step.kind) + " " +
                     std::to_string(step.amount));
        switch (step.kind) {
            case Step::Set:
                view->setText(step.text);
                plain.set(step.text);
                break;
            case Step::Append:
                view->append(step.text + "\r\n");
                plain.append(step.text + "\r\n");
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() +
                                                    view->lineCount());
                plain.edit->verticalScrollBar()->setValue(plain.edit->verticalScrollBar()->value() +
                                                          plain.edit->blockCount());
                break;
            case Step::Scroll:
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() +
                                                    step.amount);
                plain.edit->verticalScrollBar()->setValue(plain.edit->verticalScrollBar()->value() +
                                                          step.amount);
                break;
            case Step::Height:
                view->resize(400, step.amount);
                plain.edit->resize(400, step.amount);
                break;
            case Step::Show:
                window.show();
                break;
        }
        EXPECT_EQ(shownBy(*view), shownBy(plain));
    }
}

// A view in a window of its own, showing `text`, the caret at the start.
struct ViewFixture {
    explicit ViewFixture(const std::string& text) {
        view.resize(300, 200);
        view.setText(text);
        view.show();
    }

    void keys(std::initializer_list<QKeyCombination> keys) {
        for (QKeyCombination k : keys) QTest::keyClick(&view, k.key(), k.keyboardModifiers());
    }

    // The point inside a line, x pixels from its start.
    QPoint at(int line, int x) const {
        QRect r = view.lineRect(line);
        return {r.left() + x, r.center().y()};
    }

    LogView view;
};

TEST(LogView, EditsWithKeysAndTheClipboard) {
    ViewFixture f("alpha\r\nbeta\r\ngamma");
    QClipboard* clipboard = QApplication::clipboard();

    // Typing at the end, a line end entered, and a character taken back.
    f.keys({Qt::CTRL | Qt::Key_End});
    QTest::keyClicks(&f.view, "Xy");
    f.keys({Qt::Key_Backspace, Qt::Key_Return});
    QTest::keyClicks(&f.view, "d");
    EXPECT_EQ(f.view.text(), "alpha\r\nbeta\r\ngammaX\r\nd");
    EXPECT_EQ(f.view.lineCount(), 4);

    // Two lines selected from the start with Shift and copied as shown.
    f.keys({Qt::CTRL | Qt::Key_Home, Qt::SHIFT | Qt::Key_Down, Qt::SHIFT | Qt::Key_End,
            Qt::CTRL | Qt::Key_C});
    EXPECT_EQ(clipboard->text(), "alpha\nbeta");
    EXPECT_EQ(f.view.text(), "alpha\r\nbeta\r\ngammaX\r\nd");

    // Cut, then pasted at the end: the pasted line end is CR LF like a typed one.
    f.keys({Qt::CTRL | Qt::Key_X});
    EXPECT_EQ(f.view.text(), "\r\ngammaX\r\nd");
    f.keys({Qt::CTRL | Qt::Key_End, Qt::CTRL | Qt::Key_V});
    EXPECT_EQ(f.view.text(), "\r\ngammaX\r\ndalpha\r\nbeta");

    // Delete at a line's end and Backspace at a line's start take the whole line end.
    f.keys({Qt::CTRL | Qt::Key_Home, Qt::Key_Delete});
    EXPECT_EQ(f.view.text(), "gammaX\r\ndalpha\r\nbeta");
    f.keys({Qt::Key_Down, Qt::Key_Home, Qt::Key_Backspace});
    EXPECT_EQ(f.view.text(), "gammaXdalpha\r\nbeta");
    EXPECT_EQ(f.view.lineCount(), 2);

    // Select all and type over it.
    f.keys({Qt::CTRL | Qt::Key_A});
    QTest::keyClicks(&f.view, "new");
    EXPECT_EQ(f.view.text(), "new");
    EXPECT_FALSE(f.view.hasSelection());
}

TEST(LogView, KeepsLineEndsWholeWhenAnEditJoinsThem) {
    // A lone CR and a LF with one character between: deleting it makes them one line end, and
    // the caret stays where the character was, at the start of the last line.
    ViewFixture f("a\rX\nb");
    EXPECT_EQ(f.view.lineCount(), 3);
    f.keys({Qt::Key_Down, Qt::Key_Delete});
    EXPECT_EQ(f.view.text(), "a\r\nb");
    EXPECT_EQ(f.view.lineCount(), 2);
    QTest::keyClicks(&f.view, "Y");
    EXPECT_EQ(f.view.text(), "a\r\nYb");

    // An append that completes a line end moves a caret at the end along.
    f.view.setText("a\r\r");
    f.keys({Qt::CTRL | Qt::Key_End});
    f.view.append("\nb");
    EXPECT_EQ(f.view.lineCount(), 2);
    EXPECT_EQ(f.view.caret(), f.view.text().size());
}

TEST(LogView, SelectsWithTheMouseAndStaysUnchangedWhenReadOnly) {
    ViewFixture f("first line\r\nsecond line\r\nthird");
    QWidget* viewport = f.view.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, f.at(0, 0));
    QTest::mouseMove(viewport, f.at(2, 1000));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, f.at(2, 1000));
    EXPECT_EQ(f.view.selectedText(), "first line\nsecond line\nthird");
    // Shift and a click move the caret end of the selection only.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, f.at(1, 1000));
    EXPECT_EQ(f.view.selectedText(), "first line\nsecond line");

    f.view.setReadOnly(true);
    QApplication::clipboard()->setText("pasted");
    f.keys({Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_V, Qt::Key_Delete, Qt::CTRL | Qt::Key_X});
    QTest::keyClicks(&f.view, "typed");
    EXPECT_EQ(f.view.text(), "first line\r\nsecond line\r\nthird");
    f.keys({Qt::CTRL | Qt::Key_C});
    EXPECT_EQ(QApplication::clipboard()->text(), "first line\nsecond line\nthird");
}

TEST(LogView, InTheWindowEnterAndEscapeGoToTheDialogNotTheLog) {
    qt_testing::QtDialogFixture f;
    CQuillPCISPDlg& dlg = f.start();
    dlg.OnClear();
    dlg.LogAppend("kept");
    auto* log = qobject_cast<LogView*>(f.window().control(IDC_LOG));
    ASSERT_NE(log, nullptr);
    // The dialog disables its log; enabled here so that keys reach it.
    log->setEnabled(true);
    log->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(log, key);
        EXPECT_FALSE(f.window().ended()) << key;
    }
    QTest::keyClicks(log, "x");
    EXPECT_EQ(f.window().text(IDC_LOG), "kept\r\nx");
}

}  // namespace
