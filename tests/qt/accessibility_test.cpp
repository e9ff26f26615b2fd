// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QProgressBar>
#include <QTest>

#include "platform/qt/accessibility.h"
#include "platform/qt/log_view.h"
#include "qt/qt_dialog_fixture.h"
#include "res/resource.h"

namespace {

using platform::qt::LogView;
using qt_testing::QtDialogFixture;

QAccessibleInterface* Accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// That a change is announced needs a real bridge: the test under a real X server reads it.
TEST(Accessibility, TheBannerIsNamedByItsPicture) {
    QtDialogFixture f;
    f.start();
    QWidget* banner = f.window().control(IDC_BANNER);
    const struct {
        int picture;
        const char* words;
    } cases[] = {{IDB_READY, "Ready"},
                 {IDB_UPDATING, "Updating..."},
                 {IDB_UPDATE_COMPLETE, "Update complete!"},
                 {IDB_FAIL, "FAIL"},
                 {IDB_STANDBY, "Standby"}};
    for (const auto& c : cases) {
        f.window().setBitmap(IDC_BANNER, c.picture);
        EXPECT_EQ(Accessible(banner)->text(QAccessible::Name).toStdString(), c.words);
    }
    EXPECT_EQ(Accessible(banner)->role(), QAccessible::StaticText);
}

TEST(Accessibility, TheProgressBarIsNamedAndTellsItsValue) {
    QtDialogFixture f;
    f.start();
    QAccessibleInterface* bar = Accessible(f.window().control(IDC_PROGRESS));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), "Progress");
    f.window().setRange(IDC_PROGRESS, 0, 40);
    f.window().setPos(IDC_PROGRESS, 10);
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 10);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 40);
    EXPECT_EQ(bar->text(QAccessible::Value), "25%");
}

TEST(Accessibility, TheLogExposesItsTextAsShown) {
    // As the window system does when it starts; this test has no window system.
    platform::qt::installAccessibility();
    LogView view;
    // Line ends of every kind, a two-byte and a three-byte character, and a byte that is not
    // UTF-8.
    view.setText("ab\r\ncaf\xc3\xa9\r\r\n\xe2\x82\xac\xff\nend");
    QAccessibleInterface* log = Accessible(&view);
    ASSERT_NE(log, nullptr);
    QAccessibleTextInterface* text = log->textInterface();
    ASSERT_NE(text, nullptr);
    const QString shown =
        QString("ab\ncaf") + QChar(0xE9) + "\n" + QChar(0x20AC) + QChar(0xFFFD) + "\nend";
    EXPECT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    EXPECT_EQ(text->text(3, 8), shown.mid(3, 5));
    EXPECT_EQ(log->text(QAccessible::Value), shown);
    EXPECT_TRUE(log->state().multiLine);

    // Offsets map to the bytes and back: select "é\n€" and read the selection both ways.
    const int from = shown.indexOf(QChar(0xE9));
    const int to = shown.indexOf(QChar(0xFFFD));
    text->setSelection(0, from, to);
    EXPECT_EQ(view.selectedText(), shown.mid(from, to - from));
    int start = -1;
    int end = -1;
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, from);
    EXPECT_EQ(end, to);
    EXPECT_EQ(text->cursorPosition(), to);
    text->setCursorPosition(shown.size());
    EXPECT_EQ(view.caret(), view.text().size());
    EXPECT_EQ(text->selectionCount(), 0);
}

TEST(Accessibility, ControlsOutsideTheBandAreNotShowingAndNotInTheTabOrder) {
    QtDialogFixture f;
    f.start();
    platform::qt::QtWindow& w = f.window();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QRect band(QPoint(0, 0), w.size());
    int outside = 0;
    int inside = 0;
    for (QWidget* control : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QAccessibleInterface* a = Accessible(control);
        ASSERT_NE(a, nullptr);
        const bool shown = band.intersects(control->geometry());
        EXPECT_EQ(platform::qt::isOutsideWindow(*control), !shown);
        if (!control->isVisibleTo(&w)) continue;
        EXPECT_EQ(a->state().invisible, !shown) << control->metaObject()->className();
        EXPECT_FALSE(!shown && (control->focusPolicy() & Qt::TabFocus) != 0);
        (shown ? inside : outside)++;
    }
    EXPECT_GE(inside, 3);  // the banner, the progress bar, Update F/W
    EXPECT_GE(outside, 5);

    // Tab goes round the controls in view only.
    QWidget* update = w.control(IDC_UPDATE_FW);
    w.enable(IDC_UPDATE_FW, true);
    update->setFocus();
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(band.intersects(focus->geometry())) << focus->metaObject()->className();
    }

    // Pressing a button outside the band is not offered to assistive technology either.
    QAccessibleInterface* browse = Accessible(w.control(IDC_BROWSE));
    EXPECT_FALSE(browse->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(Accessible(update)->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
}

}  // namespace
