// SPDX-License-Identifier: Apache-2.0
// --all in a window, offscreen: the rows of a line and how its ports end, against the same line
// on the terminal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>

#include "frontend/line_run.h"
#include "frontend/line_window_run.h"
#include "qt/artifacts.h"
#include "sim/simulated_device_system.h"
#include "support/parsed_options.h"

namespace {

using frontend::LineWindowRun;
using platform::qt::LineWindow;

// Runs the window's loop until `done` holds; false when it has not by the limit.
bool WaitFor(const std::function<bool()>& done, int limitMs = 60000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The summary's rows without their time, and each port's last banner, of a terminal line.
struct Ending {
    std::vector<std::vector<std::string>> rows;
    std::map<std::string, std::string> banners;
};

Ending EndingOf(const std::string& text) {
    Ending ending;
    std::istringstream in(text);
    bool summary = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "== summary") {
            summary = true;
            continue;
        }
        if (summary && line.starts_with("==")) {
            auto words = Words(line.substr(2));
            if (words.size() >= 2 && words.back() == "s") words.resize(words.size() - 2);
            ending.rows.push_back(words);
            continue;
        }
        // "[1-2] == banner: Ready"
        const auto close = line.find("] == banner: ");
        if (line.starts_with("[") && close != std::string::npos)
            ending.banners[line.substr(1, close - 1)] = line.substr(close + 13);
    }
    return ending;
}

// The colour of the banner state with these words.
QColor ColourOf(const QString& words) {
    for (auto banner : {events::Banner::Standby, events::Banner::Ready, events::Banner::Updating,
                        events::Banner::UpdateComplete, events::Banner::Fail})
        if (platform::qt::bannerName(banner) == words) return platform::qt::bannerColour(banner);
    return {};
}

std::vector<std::vector<std::string>> SummaryRows(const QString& text) {
    Ending ending = EndingOf(text.toStdString() + "\n");
    return ending.rows;
}

// A product of each kind, and one whose update fails.
const std::vector<std::string> kMixedLine{
    "--all",
    "--tick-ms",
    "5",
    "--simulate",
    "application-old,mask0110,application-current,application-old",
    "--fault",
    "1-4:ERASE_EF64_MAIN:timeout"};

TEST(LineWindow, AMixedLineUpdatedFromTheWindowEndsAsOnTheTerminal) {
    std::vector<std::string> terminalArgs{"--headless", "--update"};
    terminalArgs.insert(terminalArgs.end(), kMixedLine.begin(), kMixedLine.end());
    std::ostringstream out, err;
    int terminalStatus;
    {
        sim::SimulatedDeviceSystem bus;
        terminalStatus =
            frontend::RunLine(testing_support::ParsedOptions(terminalArgs), bus, &bus, out, err);
    }
    const Ending terminal = EndingOf(out.str());
    ASSERT_EQ(terminal.rows.size(), 5u) << out.str();  // the header and four ports

    sim::SimulatedDeviceSystem bus;
    const frontend::Options options = testing_support::ParsedOptions(kMixedLine);
    std::ostringstream windowErr;
    LineWindowRun run(options, bus, &bus, windowErr);
    LineWindow& w = run.window();
    w.show();
    const QStringList ports{"1-1", "1-2", "1-3", "1-4"};
    // Each port's row, its product found and ready to be updated.
    ASSERT_TRUE(WaitFor([&] {
        if (w.shownPorts() != ports) return false;
        for (const QString& port : ports)
            if (!w.updateButton(port)->isEnabled()) return false;
        return true;
    })) << w.shownPorts().join(",").toStdString();
    EXPECT_TRUE(w.summaryText().isEmpty());
    EXPECT_TRUE(qt_testing::saveScreenshot(w, "line-window-ready"));
    for (const QString& port : ports) {
        const QStringList cells = w.cells(port);
        EXPECT_EQ(cells[LineWindow::Outcome], "") << port.toStdString();
        EXPECT_FALSE(cells[LineWindow::Serial].isEmpty()) << port.toStdString();
    }

    w.updateAllButton()->click();
    // A picture of the line at work, when one is caught between two looks.
    bool caught = false;
    ASSERT_TRUE(WaitFor([&] {
        if (!caught) {
            for (const QString& port : ports) {
                const QStringList cells = w.cells(port);
                if (cells[LineWindow::State] == "Updating..." &&
                    !cells[LineWindow::Progress].startsWith("0/")) {
                    caught = qt_testing::saveScreenshot(w, "line-window-running");
                    break;
                }
            }
        }
        // The summary comes once the line has ended; a port's last row change, queued from
        // its own thread, may still be on its way then.
        if (w.summaryText().isEmpty()) return false;
        for (const QString& port : ports) {
            const QStringList cells = w.cells(port);
            const QString outcome = cells[LineWindow::Outcome];
            if (outcome.isEmpty() || outcome == "updating" ||
                cells[LineWindow::State] == "Updating...")
                return false;
        }
        return true;
    }));
    EXPECT_TRUE(qt_testing::saveScreenshot(w, "line-window-finished"));
    EXPECT_EQ(run.stop(), terminalStatus);

    // The same summary, but for the times.
    EXPECT_EQ(SummaryRows(w.summaryText()), terminal.rows);
    // Each row as its port ended on the terminal: serial, banner, firmware, outcome.
    for (int i = 0; i < ports.size(); ++i) {
        const std::string port = ports[i].toStdString();
        const auto& row =
            terminal
                .rows[static_cast<std::size_t>(i) + 1];  // port, serial, before, after, outcome...
        ASSERT_GE(row.size(), 5u);
        const QStringList cells = w.cells(ports[i]);
        EXPECT_EQ(
            cells[LineWindow::Serial].isEmpty() ? "-" : cells[LineWindow::Serial].toStdString(),
            row[1])
            << port;
        EXPECT_EQ(cells[LineWindow::State].toStdString(), terminal.banners.at(port)) << port;
        EXPECT_EQ(w.stateColour(ports[i]), ColourOf(cells[LineWindow::State])) << port;
        const std::string outcome = std::accumulate(
            row.begin() + 4, row.end(), std::string(),
            [](std::string a, const std::string& b) { return a.empty() ? b : a + " " + b; });
        EXPECT_EQ(cells[LineWindow::Outcome].toStdString(), outcome) << port;
        EXPECT_EQ(cells[LineWindow::Firmware].toStdString(), row[2] + " \u2192 " + row[3]) << port;
        EXPECT_EQ(cells[LineWindow::Action], "-") << port;
    }
}

TEST(LineWindow, EachRowIsUpdatedOnItsOwnAndTheSummaryComesWhenAllAreDone) {
    sim::SimulatedDeviceSystem bus;
    const auto options = testing_support::ParsedOptions(
        {"--all", "--tick-ms", "5", "--simulate", "application-old,application-current"});
    std::ostringstream err;
    LineWindowRun run(options, bus, &bus, err);
    LineWindow& w = run.window();
    ASSERT_TRUE(WaitFor([&] {
        return w.shownPorts() == QStringList({"1-1", "1-2"}) &&
               w.updateButton("1-1")->isEnabled() && w.updateButton("1-2")->isEnabled();
    }));
    w.updateButton("1-1")->click();
    ASSERT_TRUE(WaitFor([&] { return w.cells("1-1")[LineWindow::Outcome] == "complete"; }));
    EXPECT_EQ(w.cells("1-1")[LineWindow::State], "Update complete!");
    EXPECT_FALSE(w.updateButton("1-1")->isEnabled());
    // The other port is left as it was: ready, its dialog running.
    EXPECT_EQ(w.cells("1-2")[LineWindow::State], "Ready");
    EXPECT_EQ(w.cells("1-2")[LineWindow::Outcome], "");
    EXPECT_TRUE(w.updateButton("1-2")->isEnabled());
    EXPECT_FALSE(run.line().finished());
    EXPECT_TRUE(w.summaryText().isEmpty());

    w.updateButton("1-2")->click();
    // The summary, and the port's last row change queued from its thread.
    ASSERT_TRUE(WaitFor([&] {
        const QString outcome = w.cells("1-2")[LineWindow::Outcome];
        return !w.summaryText().isEmpty() && !outcome.isEmpty() && outcome != "updating";
    }));
    EXPECT_EQ(w.cells("1-2")[LineWindow::Outcome], "already updated");
    EXPECT_FALSE(w.updateAllButton()->isEnabled());
    EXPECT_EQ(run.stop(), 0);
}

TEST(LineWindow, RowsComeAndGoWithTheirProducts) {
    sim::SimulatedDeviceSystem bus;
    const auto options = testing_support::ParsedOptions({"--all", "--tick-ms", "5"});
    std::ostringstream err;
    LineWindowRun run(options, bus, nullptr, err);
    LineWindow& w = run.window();
    sim::DiskEntry disk;
    disk.path = "/dev/sg91";
    disk.port = "2-7";
    EXPECT_TRUE(w.shownPorts().isEmpty());
    bus.attach(disk);
    EXPECT_TRUE(WaitFor([&] { return w.shownPorts() == QStringList({"2-7"}); }));
    bus.detach(disk.path);
    EXPECT_TRUE(WaitFor([&] { return w.shownPorts().isEmpty(); }));
    // Back on the same port: the same port's row again.
    bus.attach(disk);
    EXPECT_TRUE(WaitFor([&] { return w.shownPorts() == QStringList({"2-7"}); }));
    run.stop();
}

}  // namespace
