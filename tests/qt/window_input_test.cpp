// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "qt/artifacts.h"
#include "qt/modal_closer.h"
#include "qt/qt_dialog_fixture.h"
#include "res/resource.h"

namespace {

using qt_testing::ModalCloser;
using qt_testing::QtDialogFixture;

// Separators appear as "-", so a test can compare the menu's whole shape as one list.
QStringList menuTexts(const platform::qt::QtWindow& w) {
    QStringList texts;
    for (QAction* a : w.contextActions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Returns the first action with exactly this text, or nullptr. Callers below dereference it at
// once.
QAction* menuItem(const platform::qt::QtWindow& w, const QString& text) {
    for (QAction* a : w.contextActions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST(MainWindowKeys, EnterAndEscapeNeverCloseTheWindowWhereverTheFocusIs) {
    QtDialogFixture f;
    f.start();
    platform::qt::QtWindow& w = f.window();
    ModalCloser closer(f.windows);
    QWidget* browse = w.control(IDC_BROWSE);
    browse->setFocus();
    // Each key goes both to the window itself and to the focused Browse button.
    for (QWidget* target : {static_cast<QWidget*>(&w), browse}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(target, key);
            EXPECT_FALSE(w.ended()) << key;
            EXPECT_TRUE(w.isVisible()) << key;
        }
    }
    // Enter on the focused Browse button did not press it either.
    EXPECT_TRUE(closer.seen().empty());
    // Space still presses a focused button, as in any dialog.
    QTest::keyClick(browse, Qt::Key_Space);
    // Space opened the file dialog. With no answer paths given, the closer cancels it.
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].kind, "file");
}

TEST(MainWindowKeys, TheCloseBoxEndsTheDialogWithCancel) {
    QtDialogFixture f;
    f.start();
    f.window().close();
    EXPECT_TRUE(f.window().ended());
    // The close box ends the dialog with the cancel result, and the window is hidden.
    EXPECT_EQ(f.window().endResult(), platform::kIdCancel);
    EXPECT_FALSE(f.window().isVisible());
}

TEST(MainWindowMenu, CarriesAboutAndHelpFromTheStringTable) {
    QtDialogFixture f;
    f.start();
    // The list starts with a separator, followed by the dialog's own items from the string table.
    EXPECT_EQ(menuTexts(f.window()), QStringList({"-", "About Corvel_R010_1.exe...", "-", "Help"}));
}

TEST(MainWindowMenu, WithoutTheAboutStringHasNeitherItemAndF1DoesNothing) {
    QtDialogFixture f;
    // The string is emptied before start(), so the dialog sees it empty during start-up.
    f.resources.setString(IDS_ABOUTBOX, "");
    f.start();
    ModalCloser closer(f.windows);
    // No action is left at all, not even the separators or Help.
    EXPECT_TRUE(f.window().contextActions().isEmpty());
    QTest::keyClick(&f.window(), Qt::Key_F1);
    // F1 opened no box either.
    EXPECT_TRUE(closer.seen().empty());
}

TEST(MainWindowMenu, FrontEndItemsFollowTheDialogsOwnAndRunTheirCallbacks) {
    QtDialogFixture f;
    int unplugged = 0;
    // Front-end items are added before start() and come after the dialog's own items, behind a
    // separator.
    f.windows.addContextAction("Unplug", [&] { ++unplugged; });
    f.windows.addContextAction("Plug in", [] {});
    f.start();
    EXPECT_EQ(menuTexts(f.window()), QStringList({"-", "About Corvel_R010_1.exe...", "-", "Help",
                                                  "-", "Unplug", "Plug in"}));
    // Triggering runs the callback at once, before the check below.
    menuItem(f.window(), "Unplug")->trigger();
    EXPECT_EQ(unplugged, 1);
}

const QStringList kAboutLabels = {"Corvel_R010, Version 001", "Copyright (C) 2026"};
const QStringList kHelpLabels = {
    "Update Product Firmware Steps", "Step 1: Connect the product to PC",
    "Step 2: Check Tool Show \"Ready\"",
    QString::fromUtf8("Step 3: Click \u201CUpdate F/W\"  button"),
    QString::fromUtf8("Step 4: Finish when \u201CPASS\" word is display in update tool (If "
                      "\u201CFAIL\" word display in update tool, please try again above steps.)")};

// Each way of opening is checked against the title and the ordered label texts the box shows.
TEST(MainWindowMenu, AboutAndHelpShowTheirExactTextsAndClose) {
    struct Case {
        const char* how;
        std::function<void(platform::qt::QtWindow&)> open;
        QString title;
        QStringList labels;
    };
    const Case cases[] = {
        {"about", [](auto& w) { menuItem(w, "About Corvel_R010_1.exe...")->trigger(); },
         "About Corvel_R010_1.exe", kAboutLabels},
        {"help", [](auto& w) { menuItem(w, "Help")->trigger(); }, "Help", kHelpLabels},
        {"F1", [](auto& w) { QTest::keyClick(&w, Qt::Key_F1); }, "Help", kHelpLabels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QtDialogFixture f;
        f.start();
        ModalCloser closer(f.windows);
        // The context object limits this connection to one iteration: it is destroyed at the end
        // of the loop body and the connection goes with it.
        QObject context;
        // This slot runs after the closer's, which only arms a timer, so the box is shown and
        // captured before it can be answered.
        QObject::connect(&f.windows, &platform::qt::QtWindowSystem::modalOpened, &context,
                         [&](QDialog* box) {
                             box->show();
                             qt_testing::saveScreenshot(*box, QString::fromLatin1(c.how));
                         });
        c.open(f.window());  // returns once the closer has closed the box
        ASSERT_EQ(closer.seen().size(), 1u);
        EXPECT_EQ(closer.seen()[0].kind, "dialog");
        EXPECT_EQ(closer.seen()[0].title, c.title);
        EXPECT_EQ(closer.seen()[0].labels, c.labels);
        // Closing the About or Help box does not end the main window.
        EXPECT_FALSE(f.window().ended());
    }
}

TEST(MainWindowMenu, AboutClosesWithItsOkButtonAndEnter) {
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QtDialogFixture f;
        f.start();
        bool closedByKey = false;
        // Connected before the closer is created, so this slot runs first on each box.
        QObject context;
        QObject::connect(
            &f.windows, &platform::qt::QtWindowSystem::modalOpened, &context, [&](QDialog* box) {
                // Pressed from inside the box's loop; a box still open after
                // this is closed by the closer below.
                QTimer::singleShot(0, box, [&, box, key] {
                    // The first QPushButton child is taken as the box's OK button.
                    auto* ok = box->findChild<QPushButton*>();
                    if (key == Qt::Key_Space && ok) ok->setFocus();
                    // Space presses only the focused button. Return is sent to the box itself,
                    // where a dialog's Enter handling acts on it.
                    QTest::keyClick(key == Qt::Key_Space ? static_cast<QWidget*>(ok) : box, key);
                    // The flag records whether the key alone hid the box.
                    closedByKey = !box->isVisible();
                });
            });
        ModalCloser closer(f.windows, 2000);
        // The closer is never ready, so it answers only after its 2000 ms limit, and only if the
        // key left the box open.
        closer.setReady([] { return false; });
        menuItem(f.window(), "About Corvel_R010_1.exe...")->trigger();
        EXPECT_TRUE(closedByKey) << key;
    }
}

}  // namespace
