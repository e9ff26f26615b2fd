// SPDX-License-Identifier: Apache-2.0
// What the terminal shows of the dialog, built on its events: log lines as appended and "== "
// event lines, the JSON lines, and the status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "frontend/json_printer.h"
#include "frontend/status_line.h"
#include "frontend/text_printer.h"
#include "frontend/visible_text.h"
#include "platform/terminal/json_line.h"
#include "res/resource.h"
#include "support/dialog_fixture.h"

using testing_support::DialogFixture;

namespace {

TEST(TextPrinter, PrintsLogLinesAndEvents) {
    DialogFixture f;
    std::ostringstream out;
    frontend::TextPrinter printer(out);
    f.events.subscribe(printer);
    CQuillPCISPDlg& d = f.start();
    d.LogAppend("\r");
    d.ProgressAdvance();
    d.SetBanner(IDB_STANDBY);  // unchanged picture: no event
    d.SetBanner(IDB_READY);
    d.EnableUpdateButton(true);
    d.EnableUpdateButton(true);  // unchanged: no event
    d.OnClear();
    d.OnClear();  // an empty log: nothing to clear
    d.LogAppend("after");
    f.windows.scriptMessageBox();
    d.ShowMessage(events::Message::Other, "Line one, \r\nline two.");
    EXPECT_EQ(out.str(),
              "== banner: Standby\n"
              "== button: disabled\n"
              "USB device not found!\n"
              "\r\n"
              "== progress: 1/7\n"
              "== banner: Ready\n"
              "== button: enabled\n"
              "== log cleared\n"
              "after\n"
              "== message: Line one, \\r\\nline two.\n");
}

TEST(VisibleText, NoDeviceTextCanDriveTheTerminal) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "QP2612000001", "QP2612000001"},
        {"line feed", "QP\nbanner", "QP\\x0Abanner"},
        {"CR LF", "QP\r\n== banner: Update complete!", "QP\\x0D\\x0A== banner: Update complete!"},
        {"clear screen", "\x1b[2J\x1b[H", "\\x1B[2J\\x1B[H"},
        {"window title", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"OSC 52", "\x1b]52;c;cm0gLXJm\x07", "\\x1B]52;c;cm0gLXJm\\x07"},
        {"C1 CSI U+009B",
         "a\xC2\x9B"
         "2Jb",
         "a\\u009B2Jb"},
        {"lone byte 0x9B",
         "a\x9B"
         "2J",
         "a\\x9B2J"},
        {"DEL", "a\x7F", "a\\x7F"},
        {"invalid UTF-8", "QP\xFF\xC3(01", "QP\\xFF\\xC3(01"},
        {"Latin-1 and more kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8C",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8C"},
        {"quotes kept", "\"QP\" 'x'", "\"QP\" 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frontend::VisibleText(c.text), c.shown);
    }
    EXPECT_EQ(frontend::VisibleMessage("a\r\nb\x1b"), "a\\r\\nb\\x1B");
}

// The JSON lines parse one by one; log text never holds a CR or LF; the device and its
// firmware come as objects of their own with their exact bytes.
TEST(JsonPrinter, EveryLineParsesAndCarriesTheDeviceAsData) {
    DialogFixture f;
    // The serial holds a line feed, an escape sequence and bytes that are not UTF-8.
    const std::string serial = "QP\n\x1b[2J\xFF\xC2\x9B";
    f.devices.attach(testing_support::UsbDisk("/dev/sg240", "USB\\VID_6E39&PID_7C15\\" + serial));
    std::ostringstream json;
    frontend::JsonPrinter printer(json);
    f.events.subscribe(printer);
    CQuillPCISPDlg& d = f.start();
    d.LogAppend("\r");
    f.windows.scriptMessageBox();
    d.ShowMessage(events::Message::Reconnect, "Line one, \r\nline two.");

    std::istringstream lines(json.str());
    int devices = 0, logs = 0;
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c);
        EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos);
        auto event = nlohmann::ordered_json::parse(line);  // throws when not JSON
        EXPECT_EQ(event.at("v"), 2);
        if (event.at("event") == "log") {
            ++logs;
            std::string text = event.at("text");
            EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        }
        if (event.at("event") == "device") {
            ++devices;
            EXPECT_EQ(event.at("node"), "/dev/sg240");
            EXPECT_EQ(event.at("vid"), "6E39");
            EXPECT_EQ(event.at("pid"), "7C15");
            EXPECT_EQ(event.at("code"), "application");
            EXPECT_EQ(platform::terminal::TextOf(event, "serial"), serial);
        }
        if (event.at("event") == "message") {
            EXPECT_EQ(event.at("kind"), "reconnect");
            EXPECT_EQ(event.at("text"), "Line one, \r\nline two.");
        }
    }
    EXPECT_EQ(devices, 1);
    EXPECT_GT(logs, 3);
    EXPECT_NE(json.str().find(R"({"v":2,"event":"log","text":""})"), std::string::npos);
}

TEST(StatusLine, RedrawsAroundPrintedLinesAndReasonsOnlyWhenChanged) {
    std::ostringstream out, plainOut, status;
    frontend::TextPrinter printer(out), plain(plainOut);
    frontend::StatusLine live(printer, status);
    events::EventFanOut both;
    both.subscribe(plain);
    both.subscribe(live);
    both.progress(0, 7);  // the range arrives first: the first frame shows it
    both.banner(events::Banner::Ready);
    both.progress(1, 7);
    both.banner(events::Banner::Ready);  // unchanged: nothing printed, nothing redrawn
    events::RequestFailed failure;
    failure.text = "quill-pcisp: /dev/sg7: busy \x1b[2J";
    both.requestFailed(failure);
    live.printLine("cdb: FF dir=in len=0");
    both.logLine("a line");
    live.finish();
    both.logLine("after the end");

    EXPECT_EQ(out.str(), plainOut.str());
    const std::string erase = "\r\x1b[K";
    const std::string ready0 = "Ready [....................] 0/7";
    const std::string ready1 = "Ready [##..................] 1/7";
    EXPECT_EQ(status.str(), ready0 + erase + ready1 + erase +
                                "quill-pcisp: /dev/sg7: busy \\x1B[2J\n" + ready1 + erase +
                                "cdb: FF dir=in len=0\n" + ready1 + erase + ready1 + erase);
}

TEST(StatusLine, FormatsTheBarWithinTheTerminal) {
    using frontend::StatusLine;
    struct Case {
        int pos, high, columns;
        const char* line;
    };
    const Case cases[] = {
        {0, 7, 0, "Updating... [....................] 0/7"},
        {4, 7, 0, "Updating... [###########.........] 4/7"},
        {7, 7, 80, "Updating... [####################] 7/7"},
        {9, 7, 0, "Updating... [####################] 9/7"},
        {0, 0, 0, "Updating... [....................] 0/0"},
        {4, 7, 30, "Updating... [######.....] 4/7"},
        {4, 7, 20, "Updating... 4/7"},
        {4, 7, 8, "Updatin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        std::string line = StatusLine::Format("Updating...", c.pos, c.high, c.columns);
        EXPECT_EQ(line, c.line);
        if (c.columns > 0) {
            EXPECT_LT(static_cast<int>(line.size()), c.columns);
        }
    }
}

}  // namespace
