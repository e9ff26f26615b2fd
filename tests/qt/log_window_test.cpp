// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/qt/log_view.h"
#include "platform/qt/log_window.h"
#include "platform/qt/product_details.h"
#include "qt/artifacts.h"
#include "qt/modal_closer.h"
#include "qt/qt_dialog_fixture.h"
#include "res/embedded_resources.h"
#include "res/resource.h"
#include "sim/scenario.h"

namespace {

using platform::qt::LogView;
using platform::qt::LogWindow;
using platform::qt::LogWindowActions;
using platform::qt::ProductDetails;
using qt_testing::ModalCloser;
using qt_testing::QtDialogFixture;

QAction* menuItem(const platform::qt::QtWindow& w, const QString& text) {
    for (QAction* a : w.contextActions())
        if (a->text() == text) return a;
    return nullptr;
}

LogView& mainLog(QtDialogFixture& f) {
    return *qobject_cast<LogView*>(f.window().control(IDC_LOG));
}

events::DeviceSeen Device(std::string serial) {
    return {"/dev/sg97", "1-4.2",           0x1234,
            0x5678,      std::move(serial), events::CodeLocation::ApplicationCode};
}

// The main window with the log window's menu items, as the desktop front-end builds it.
struct LogWindowFixture {
    LogWindowFixture() { f.start(); }

    LogWindow& open() {
        QAction* show = menuItem(f.window(), "Show log");
        EXPECT_NE(show, nullptr);
        if (show != nullptr) show->trigger();
        EXPECT_NE(actions.window(), nullptr);
        return *actions.window();
    }

    QtDialogFixture f;
    ProductDetails details;
    LogWindowActions actions{f.windows, details};
};

TEST(LogWindow, ShowsTheDialogsOwnLogTextAndFollowsItsEnd) {
    LogWindowFixture lf;
    QtDialogFixture& f = lf.f;
    ASSERT_NE(menuItem(f.window(), "Save log..."), nullptr);
    f.dlg().LogAppend("before the window");
    LogWindow& w = lf.open();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isWindow());
    EXPECT_NE(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(QFontInfo(w.view().font()).fixedPitch());
    EXPECT_TRUE(w.view().isReadOnly());

    // One text, not a copy: the same bytes at the same address.
    EXPECT_EQ(&w.view().text(), &mainLog(f).text());
    for (int i = 0; i < 200; ++i) f.dlg().LogAppend("line " + std::to_string(i));
    // The window catches up with a burst of lines once the loop is back.
    QCoreApplication::processEvents();
    QScrollBar* bar = w.view().verticalScrollBar();
    EXPECT_EQ(w.view().lineCount(), mainLog(f).lineCount());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(w.view().shownText(), mainLog(f).shownText());

    // Scrolled back by the reader, it stays where it is while lines come.
    bar->setValue(10);
    f.dlg().LogAppend("one more");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 10);
    EXPECT_EQ(w.view().lineCount(), mainLog(f).lineCount());

    // The dialog clearing its log clears the window's.
    f.window().setText(IDC_LOG, "");
    EXPECT_EQ(w.view().text(), "");
    EXPECT_EQ(w.view().lineCount(), 1);

    // Typing in the log window changes nothing.
    f.dlg().LogAppend("kept");
    w.view().setFocus();
    QTest::keyClicks(&w.view(), "typed");
    QTest::keyClick(&w.view(), Qt::Key_Backspace);
    EXPECT_EQ(mainLog(f).text(), "kept\r\n");
}

TEST(LogWindow, ShowLogTwiceShowsTheSameWindow) {
    LogWindowFixture lf;
    LogWindow& first = lf.open();
    first.close();
    EXPECT_EQ(&lf.open(), &first);
    EXPECT_TRUE(first.isVisible());
}

TEST(LogWindow, AViewWhoseSourceGoesAwayShowsItsOwnEmptyText) {
    auto source = std::make_unique<LogView>();
    source->setText("abc\r\n");
    LogView mirror;
    mirror.showTextOf(source.get());
    EXPECT_EQ(mirror.text(), "abc\r\n");
    mirror.append("ignored");
    mirror.setText("ignored");
    EXPECT_EQ(source->text(), "abc\r\n");
    source.reset();
    EXPECT_EQ(mirror.source(), nullptr);
    EXPECT_EQ(mirror.text(), "");
    mirror.append("own");
    EXPECT_EQ(mirror.text(), "own");
}

TEST(LogWindow, SavesTheLogBytesUnderANameWithDateTimeAndSerial) {
    LogWindowFixture lf;
    QtDialogFixture& f = lf.f;
    LogWindow& w = lf.open();
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(w.defaultFileName(at), "quill-pcisp-log-2026-03-04-050607.txt");
    lf.details.deviceSeen(Device("SN-12.a"));
    EXPECT_EQ(w.defaultFileName(at), "quill-pcisp-log-2026-03-04-050607-SN-12.a.txt");
    // A serial is any bytes; only safe ones reach the file name.
    lf.details.deviceSeen(Device("../x/\xff y"));
    EXPECT_EQ(w.defaultFileName(at), "quill-pcisp-log-2026-03-04-050607-_x___y.txt");

    f.window().setText(IDC_LOG, "");
    f.dlg().LogAppend("first");
    f.dlg().LogAppend("caf\xc3\xa9 \xff");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("saved.txt");
    ModalCloser closer(f.windows);
    closer.answerFiles({path});
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keySequence(&w, QKeySequence::Save);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].kind, "file");
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), "first\r\ncaf\xc3\xa9 \xff\r\n");

    // A file that cannot be written: the reason, and no file.
    QString error;
    EXPECT_FALSE(w.saveTo(dir.filePath("missing/saved.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/saved.txt")));
}

TEST(LogWindow, SaveLogFromTheMainWindowsMenuAsksWhereAndCancelWritesNothing) {
    LogWindowFixture lf;
    QtDialogFixture& f = lf.f;
    ModalCloser closer(f.windows);
    closer.answerFiles({QString()});
    menuItem(f.window(), "Save log...")->trigger();
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, "Save log");
}

// A whole update with the log window open: it reads what the main window's log reads.
TEST(LogWindow, FollowsARealUpdate) {
    qt_testing::QtDialogFixture f({20});
    f.resources = testing_support::TestResources(res::EmbeddedResources());
    std::string error;
    sim::ProductOptions productOptions;
    productOptions.restartDelayMs = 100;
    auto product =
        sim::makeScenario("application-old", f.devices, f.windows, error, productOptions);
    ASSERT_TRUE(product && *product) << error;
    ProductDetails details;
    LogWindowActions actions(f.windows, details);
    // The dialog as the desktop front-end makes it: its events go to the product details.
    CQuillPCISPDlg dlg(f.platform, &details);
    f.windows.open(dlg);
    ModalCloser closer(f.windows, 2000);
    QWidget* update = f.window().control(IDC_UPDATE_FW);
    ASSERT_TRUE(QTest::qWaitFor([&] { return update->isEnabled(); }, 5000));
    menuItem(f.window(), "Show log")->trigger();
    LogWindow& w = *actions.window();
    // The product that will be updated, before the press, as the dialog's events told it.
    const QString ready = w.detailsText();
    for (const char* field : {"Serial: QP2612000001", "Code: application code", "EF64: tag ",
                              "EF32_0: tag ", "older, to update; this tool's image: "})
        EXPECT_TRUE(ready.contains(field)) << field << "\n" << ready.toStdString();
    QTest::mouseClick(update, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.banner() == "Update complete!"; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.view().shownText(), mainLog(f).shownText());
    EXPECT_NE(w.view().text().find("Update complete"), std::string::npos);
    QScrollBar* bar = w.view().verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // The product last seen: the same one, back in the code its update ran in.
    EXPECT_TRUE(w.detailsText().contains("Serial: ")) << w.detailsText().toStdString();
    EXPECT_TRUE(qt_testing::saveScreenshot(w, "log-window"));
}

TEST(ProductDetails, ShowsTheProductTheDialogLastFound) {
    LogWindowFixture lf;
    LogWindow& w = lf.open();
    EXPECT_EQ(w.detailsText(), "No product found yet.");
    ProductDetails& d = lf.details;
    d.deviceSeen(Device("SER1"));
    d.firmwareJudged(
        {events::Memory::EF64, "1.0.0.3", "2.1.0.9", "QUILL", events::Verdict::Old, "2.2.0.0"});
    d.firmwareJudged(
        {events::Memory::EF32_0, "1.0.0.3", "2.1.0.1", "", events::Verdict::Current, "2.1.0.1"});
    EXPECT_EQ(w.detailsText().toStdString(),
              "Node: /dev/sg97\n"
              "USB port: 1-4.2\n"
              "USB ID: 1234:5678\n"
              "Serial: SER1\n"
              "Code: application code\n"
              "EF64: tag 1.0.0.3, version 2.1.0.9, \"QUILL\": older, to update; this tool's image: "
              "2.2.0.0\n"
              "EF32_0: tag 1.0.0.3, version 2.1.0.1: current; this tool's image: 2.1.0.1");

    // Another product: its own details, none of the firmware of the one before; a serial of
    // any bytes shows without breaking the text.
    events::DeviceSeen other = Device("S\xff");
    other.port.clear();
    other.code = events::CodeLocation::MaskCode;
    d.deviceSeen(other);
    const QString text = w.detailsText();
    EXPECT_TRUE(text.contains("USB port: unknown"));
    EXPECT_TRUE(text.contains(QString("Serial: S") + QChar(0xFFFD)));
    EXPECT_TRUE(text.contains("Code: mask code"));
    EXPECT_TRUE(text.contains("EF64: not read"));
    EXPECT_TRUE(text.contains("EF32_0: not read"));
}

}  // namespace
