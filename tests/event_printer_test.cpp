// SPDX-License-Identifier: Apache-2.0
// What the terminal shows of the dialog: log lines as appended and "== " event lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/terminal/event_printer.h"
#include "platform/terminal/json_event_printer.h"
#include "platform/terminal/json_line.h"
#include "platform/terminal/live_status.h"
#include "res/resource.h"
#include "support/dialog_fixture.h"

using testing_support::DialogFixture;

namespace {

TEST(EventPrinter, PrintsLogLinesAndEvents) {
    DialogFixture f;
    std::ostringstream out;
    platform::terminal::EventPrinter printer(f.windows, out);
    f.windows.addObserver(&printer);
    CQuillPCISPDlg& d = f.start();
    d.LogAppend("\r");
    d.ProgressAdvance();
    d.SetBanner(IDB_STANDBY);  // unchanged picture: no event
    d.SetBanner(IDB_READY);
    d.m_UpdateButton.EnableWindow(true);
    d.OnClear();
    d.LogAppend("after");
    f.windows.scriptMessageBox();
    d.Host()->messageBox("Line one, \r\nline two.");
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

// The text line a JSON event stands for; a text field's exact bytes are in its "_bytes" twin
// when they are not valid UTF-8.
std::string TextOf(const nlohmann::json& event, const std::string& key) {
    if (!event.contains(key + "_bytes")) return event.at(key).get<std::string>();
    std::string hex = event.at(key + "_bytes").get<std::string>();
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string AsTextLine(const nlohmann::json& event) {
    EXPECT_EQ(event.at("v"), 1);
    const std::string name = event.at("event");
    if (name == "log") return TextOf(event, "text");
    if (name == "banner") return "== banner: " + TextOf(event, "text");
    if (name == "progress")
        return "== progress: " + std::to_string(event.at("pos").get<int>()) + "/" +
               std::to_string(event.at("high").get<int>());
    if (name == "button")
        return std::string("== button: ") + (event.at("enabled") ? "enabled" : "disabled");
    if (name == "message")
        return "== message: " + platform::terminal::EventPrinter::Escape(TextOf(event, "text"));
    if (name == "log_cleared") return "== log cleared";
    ADD_FAILURE() << "unknown event " << event.dump();
    return {};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The JSON lines parse one by one and carry exactly what the text form prints: CR, control
// characters, name bytes 0x80-0xFF (as U+0080-U+00FF), and a serial that is not UTF-8.
TEST(JsonEventPrinter, EveryLineParsesAndCarriesWhatTheTextFormPrints) {
    DialogFixture f;
    // The serial holds bytes that are not UTF-8; discovery logs it on its "SN:" line.
    f.devices.attach(
        testing_support::UsbDisk("/dev/sg240", "USB\\VID_6E39&PID_7C15\\QP\xFF\xC3(01"));
    std::ostringstream text, json;
    platform::terminal::EventPrinter textPrinter(f.windows, text);
    platform::terminal::JsonEventPrinter jsonPrinter(f.windows, json);
    f.windows.addObserver(&textPrinter);
    f.windows.addObserver(&jsonPrinter);
    CQuillPCISPDlg& d = f.start();
    d.LogAppend("\r");
    d.LogAppend("Name: QPL_\xC2\x80_\xC3\xBF_\x01\t\x1b[0m\x7f end");
    d.ProgressAdvance();
    d.SetBanner(IDB_READY);
    d.m_UpdateButton.EnableWindow(true);
    d.OnClear();
    d.LogAppend("after");
    f.windows.scriptMessageBox();
    d.Host()->messageBox("Line one, \r\nline two.");

    std::vector<std::string> fromJson;
    for (const std::string& line : Lines(json.str())) {
        SCOPED_TRACE(line);
        fromJson.push_back(AsTextLine(nlohmann::json::parse(line)));  // throws when not JSON
    }
    EXPECT_EQ(fromJson, Lines(text.str()));
    EXPECT_NE(std::find(fromJson.begin(), fromJson.end(), "SN:QP\xFF\xC3(01"), fromJson.end());
    // A reader of the lines (the summary of a line) gets the serial's exact bytes back.
    for (const std::string& line : Lines(json.str())) {
        if (line.find("534E3A") != std::string::npos) {
            EXPECT_EQ(platform::terminal::TextOf(nlohmann::ordered_json::parse(line), "text"),
                      "SN:QP\xFF\xC3(01");
        }
    }
    EXPECT_NE(
        json.str().find("{\"v\":1,\"event\":\"log\",\"text\":\"SN:QP\xEF\xBF\xBD\xEF\xBF\xBD(01\","
                        "\"text_bytes\":\"534E3A5150FFC3283031\"}\n"),
        std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find(R"({"v":1,"event":"message","text":"Line one, \r\nline two."})"),
              std::string::npos);
}

TEST(LiveStatus, RedrawsTheBannerAndProgressAroundUnchangedLines) {
    DialogFixture f;
    std::ostringstream plain, out, status;
    platform::terminal::EventPrinter plainPrinter(f.windows, plain);
    platform::terminal::EventPrinter printer(f.windows, out);
    platform::terminal::LiveStatus live(f.windows, printer, status);
    f.windows.addObserver(&plainPrinter);
    f.windows.addObserver(&live);
    CQuillPCISPDlg& d = f.start();
    d.SetBanner(IDB_READY);
    d.ProgressAdvance();
    live.printLine("cdb: FF dir=in len=0");
    d.LogAppend("a line");
    live.finish();
    d.LogAppend("after the end");

    EXPECT_EQ(out.str(), plain.str());
    const std::string erase = "\r\x1b[K";
    const std::string frames = status.str();
    // The status is taken away before each printed line and drawn again after it.
    const std::string ready = "Ready [##..................] 1/7";
    EXPECT_NE(frames.find(erase + ready + erase + "cdb: FF dir=in len=0\n" + ready + erase + ready +
                          erase),
              std::string::npos)
        << frames;
    EXPECT_EQ(frames.substr(frames.size() - ready.size() - erase.size()), ready + erase);
}

TEST(LiveStatus, FormatsTheBar) {
    using platform::terminal::LiveStatus;
    struct Case {
        int pos, high;
        const char* line;
    };
    const Case cases[] = {
        {0, 7, "Updating... [....................] 0/7"},
        {4, 7, "Updating... [###########.........] 4/7"},
        {7, 7, "Updating... [####################] 7/7"},
        {9, 7, "Updating... [####################] 9/7"},
        {0, 0, "Updating... [....................] 0/0"},
    };
    for (const Case& c : cases) EXPECT_EQ(LiveStatus::Format("Updating...", c.pos, c.high), c.line);
}

}  // namespace
