// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "device/usb_ids.h"
#include "qt/modal_closer.h"
#include "qt/qt_dialog_fixture.h"
#include "res/resource.h"

namespace {

using qt_testing::ModalCloser;
using qt_testing::QtDialogFixture;

// A tick period in ms, passed as the fixture's first window option where ticks must come quickly.
constexpr int kShortTickMs = 10;

// A disk whose parent device id carries the USB vendor and product ids. The device-change case
// expects the dialog to read its PID as PID_APPLICATION.
sim::DiskEntry applicationDisk() {
    sim::DiskEntry disk;
    disk.path = "/dev/sg7";
    disk.parentDeviceId = "USB\\VID_6E39&PID_7C15\\0123456789AB";
    return disk;
}

TEST(MessageBox, IsAWarningWithOnlyOkCaptionedWithTheApplicationTitle) {
    QtDialogFixture f;
    f.start();
    ModalCloser closer(f.windows);
    // The CRLF in the text reaches the box as a single LF, as the text check below shows.
    f.window().messageBox("First line\r\nSecond line");
    ASSERT_EQ(closer.seen().size(), 1u);
    const auto& box = closer.seen()[0];
    EXPECT_EQ(box.kind, "message");
    EXPECT_EQ(box.title, "Corvel_R010_1");
    EXPECT_EQ(box.text, "First line\nSecond line");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, static_cast<int>(QMessageBox::Ok));
}

// While a box is open its loop keeps the dialog's ticks, device changes and posted commands
// flowing; each case waits for its effect inside the box, which is then closed.
TEST(MessageBox, KeepsTicksDeviceChangesAndPostedCommandsFlowing) {
    // Each case pairs an action started from inside the open box with the effect that proves it
    // was handled there.
    struct Case {
        const char* what;
        std::function<void(QtDialogFixture&)> during;
        std::function<bool(QtDialogFixture&)> effect;
    };
    const Case cases[] = {
        {"tick: the poller's rediscovery finds an unannounced product",
         [](QtDialogFixture& f) { f.devices.attach(applicationDisk(), false); },
         [](QtDialogFixture& f) { return f.dlg().m_bDeviceFound == 1; }},
        {"device change: an arrival is handled at once",
         [](QtDialogFixture& f) { f.devices.attach(applicationDisk()); },
         [](QtDialogFixture& f) { return f.dlg().m_wDevicePID == PID_APPLICATION; }},
        {"posted command: Clear empties the log",
         [](QtDialogFixture& f) { f.window().postCommand(IDC_CLEAR); },
         [](QtDialogFixture& f) { return f.window().text(IDC_LOG).empty(); }},
    };
    // Each case builds its own fixture, so no state or device carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A long period for the device-change and command cases, so no tick stands in.
        bool ticking = std::string(c.what).starts_with("tick");
        QtDialogFixture f({ticking ? kShortTickMs : 60'000});
        f.start();
        // The effect must not hold before the box opens, or the case would prove nothing.
        ASSERT_FALSE(c.effect(f));
        ModalCloser closer(f.windows);
        // The callback captures the case and the fixture by reference. The box stays open until
        // the effect holds or the closer's default 5000 ms limit passes.
        closer.setReady([&] { return c.effect(f); });
        // A zero-delay single shot runs only once a loop runs. Since messageBox blocks, that loop
        // is the box's nested one.
        QTimer::singleShot(0, &f.window(), [&] { c.during(f); });
        f.window().messageBox("box");
        // True only if the effect appeared while the box was up, not because the time limit
        // answered it.
        EXPECT_TRUE(closer.lastReady());
    }
}

// The update watchdog's time-out opens its box from inside a tick; the ticks after it still
// run while the box is up (a Qt timer does not fire again while its own handler runs).
TEST(MessageBox, OpenedFromATickLetsTheNextTicksRun) {
    QtDialogFixture f({kShortTickMs});
    CQuillPCISPDlg& dlg = f.start();
    ModalCloser closer(f.windows);
    // The box may close only once the poller has found the device.
    closer.setReady([&] { return dlg.m_bDeviceFound == 1; });
    // Passing false attaches the disk without a device-change event, so only rediscovery on a tick
    // can find it.
    f.devices.attach(applicationDisk(), false);  // found only by the poller's rediscovery
    // Presets the watchdog count so its time-out box opens within the 2 s wait below.
    dlg.g_UpdateWatchdogTicks = 39;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.seen().empty(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_bDeviceFound == 1; }, 6000));
    EXPECT_EQ(closer.seen()[0].text,
              "Please disconnect and reconnect the device to your PC, \ntry the update again.");
    // The discovery happened while the box from the tick was still open, so later ticks ran inside
    // its loop.
    EXPECT_TRUE(closer.lastReady());
}

TEST(PostedCommand, ReachesTheDialogEvenForADisabledButtonAndOnlyFromTheLoop) {
    QtDialogFixture f;
    f.start();
    ASSERT_FALSE(f.window().isEnabled(IDC_TEST));
    // Posting does not deliver at once. The banner is unchanged until the event loop runs, and the
    // button being disabled does not block the command.
    f.window().postCommand(IDC_TEST);  // TEST shows "Updating..."
    EXPECT_EQ(f.banner(), "Standby");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.banner() == "Updating..."; }, 2000));
}

TEST(FileDialog, OffersTheImageFilterAndPutsTheChosenPathInTheFileField) {
    QtDialogFixture f;
    CQuillPCISPDlg& dlg = f.start();
    // The chosen path must name a real file, so an empty one is created in a temporary folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("image.binx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ModalCloser closer(f.windows);
    // The first file dialog gets the path; the second gets an empty string and is cancelled.
    closer.answerFiles({path, QString()});
    // Both flags are preset to other values so that their change shows the selection was handled.
    dlg.g_FirmwareFileOk = 0;
    dlg.g_EF64_Verdict = EF64_OLD;
    // The click returns only after the closer has answered the modal file dialog.
    QTest::mouseClick(f.window().control(IDC_BROWSE), Qt::LeftButton);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].filters,
              QStringList({"Image file(*.BINX) (*.BINX)", "All files(*.*) (*)"}));
    EXPECT_EQ(f.window().text(IDC_FW_FILE), path.toStdString());
    EXPECT_EQ(dlg.g_FirmwareFileOk, 1);
    EXPECT_EQ(dlg.g_EF64_Verdict, 0);

    // Cancel keeps the path.
    dlg.g_EF64_Verdict = EF64_OLD;
    QTest::mouseClick(f.window().control(IDC_BROWSE), Qt::LeftButton);
    EXPECT_EQ(closer.seen().size(), 2u);
    EXPECT_EQ(f.window().text(IDC_FW_FILE), path.toStdString());
    EXPECT_EQ(dlg.g_EF64_Verdict, 0);
}

TEST(Scheduler, RunsWorkInOrderNoEarlierThanAskedOnAMonotonicClock) {
    platform::qt::QtWindowSystem windows;
    std::vector<std::pair<int, std::uint64_t>> ran;
    std::uint64_t start = windows.nowMs();
    // Work is scheduled out of order, 40 ms then 10 ms. Neither runs before the loop does, and
    // they must run shortest delay first.
    windows.schedule(40, [&] { ran.emplace_back(2, windows.nowMs()); });
    windows.schedule(10, [&] { ran.emplace_back(1, windows.nowMs()); });
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 2000));
    EXPECT_EQ(ran[0].first, 1);
    EXPECT_EQ(ran[1].first, 2);
    // Each job ran at least its delay after start, measured on the window system's own clock.
    EXPECT_GE(ran[0].second - start, 10u);
    EXPECT_GE(ran[1].second - start, 40u);
}

// A device system fed by a descriptor, as the udev monitor is.
class DescriptorDevices final : public platform::DeviceSystem {
  public:
    // The nonblocking eventfd starts at zero, so it is not readable until signal() writes.
    DescriptorDevices() : fd_(eventfd(0, EFD_NONBLOCK)) {}
    ~DescriptorDevices() override { close(fd_); }
    void signal() {
        std::uint64_t one = 1;
        // Writing 1 adds to the counter and makes the descriptor readable.
        ASSERT_EQ(write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    int enumerations = 0;

    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override {
        // The count of enumerations is the only trace the test reads; returning no disk set means
        // no product is found.
        ++enumerations;
        return nullptr;
    }
    platform::DeviceHandle open(const std::string&) override { return {}; }
    void setListener(Listener listener) override { listener_ = std::move(listener); }
    int eventFd() const override { return fd_; }
    void processEvents() override {
        std::uint64_t count = 0;
        // A read returns the whole counter and resets it, so several signals before one read give
        // a single Arrival. A read with nothing pending fails and reports nothing.
        if (read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && listener_)
            listener_(platform::DeviceEvent::Arrival);
    }

  private:
    int fd_;
    Listener listener_;
};

TEST(DeviceEvents, ADescriptorBecomingReadableReachesTheDialogAsADeviceChange) {
    DescriptorDevices devices;
    testing_support::TestResources resources;
    // A 60 s period, so no tick can cause the extra enumeration.
    platform::qt::QtWindowSystem windows({60'000});
    windows.watchDevices(devices);
    platform::Platform platform{windows, devices, resources};
    CQuillPCISPDlg dlg(platform);
    windows.open(dlg);
    // Start-up has already enumerated once; only an increase past this baseline counts.
    int atStart = devices.enumerations;  // start-up's discovery
    devices.signal();
    // A new enumeration shows the arrival from the descriptor reached the dialog through the
    // window system's watch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return devices.enumerations > atStart; }, 2000));
}

}  // namespace
