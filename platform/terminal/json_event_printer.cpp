// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/json_event_printer.h"

#include <cstdio>

#include "platform/headless/headless_window_system.h"
#include "platform/log_text.h"
#include "platform/terminal/json_line.h"
#include "res/resource.h"
#include "res/templates.h"

namespace platform::terminal {

namespace {

// Flushes after every event, so a script reading a pipe gets each line as soon as it happens, not
// when the stream's buffer fills.
void Print(std::ostream& out, const nlohmann::ordered_json& event) {
    out << JsonLine(event) << '\n' << std::flush;
}

}  // namespace

// Every event starts from JsonEvent, so "v" and "event" come first; ordered_json keeps insertion
// order, which puts "port" right after them. SetText keeps the exact bytes of a port name that is
// not valid UTF-8.
nlohmann::ordered_json JsonEventPrinter::named(std::string_view name) const {
    auto event = JsonEvent(name);
    if (port_) SetText(event, "port", *port_);
    return event;
}

void JsonEventPrinter::printLines(const std::string& text) {
    // Each line becomes its own "log" event, so a chunk holding three lines prints three objects.
    for (const std::string& line : SplitCrLfLines(text)) {
        auto event = named("log");
        SetText(event, "text", line);
        Print(out_, event);
    }
}

void JsonEventPrinter::textChanged(int id, const std::string& before, const std::string& after) {
    if (id != IDC_LOG) return;
    // When the new text starts with the old one, only the tail is new. For example, before
    // "ab\r\n" and after "ab\r\ncd" print a single log event "cd". An empty `before` always
    // matches, so a first text prints as appended. Any other change means the log was replaced, so
    // "log_cleared" comes first and then every line of the new text.
    if (after.compare(0, before.size(), before) == 0) {
        printLines(after.substr(before.size()));
        return;
    }
    Print(out_, named("log_cleared"));
    printLines(after);
}

void JsonEventPrinter::textAppended(int id, const std::string& more) {
    if (id == IDC_LOG) printLines(more);
}

void JsonEventPrinter::bitmapChanged(int id, int bitmapId) {
    if (id != IDC_BANNER) return;
    std::string text(res::bannerText(bitmapId));
    // Only a change of text is printed: two bitmap ids with the same banner text give one event.
    // banner_ starts empty, so a first banner with empty text prints nothing.
    if (text == banner_) return;
    banner_ = text;
    auto event = named("banner");
    SetText(event, "text", text);
    Print(out_, event);
}

void JsonEventPrinter::posChanged(int id, int pos) {
    if (id != IDC_PROGRESS) return;
    auto event = named("progress");
    event["pos"] = pos;
    // "high" is read from the main window's progress control when the event happens, and is 0
    // while there is no main window.
    event["high"] = windows_.mainWindow() ? windows_.mainWindow()->control(IDC_PROGRESS).high : 0;
    Print(out_, event);
}

void JsonEventPrinter::enabledChanged(int id, bool enabled) {
    if (id != IDC_UPDATE_FW) return;
    auto event = named("button");
    event["enabled"] = enabled;
    Print(out_, event);
}

void JsonEventPrinter::messageBox(const std::string& text) {
    auto event = named("message");
    SetText(event, "text", text);
    Print(out_, event);
}

void JsonEventPrinter::request(std::span<const std::uint8_t> cdb, bool dataIn,
                               std::uint32_t length) {
    std::string hex;
    for (std::uint8_t byte : cdb) {
        char digits[4];
        // Bytes are upper-case hex joined by single spaces: CDB {0x12, 0x00, 0x24} gives "12 00
        // 24". Four chars hold " XX" and the terminator.
        std::snprintf(digits, sizeof digits, hex.empty() ? "%02X" : " %02X", byte);
        hex += digits;
    }
    auto event = named("trace");
    event["cdb"] = hex;
    event["dir"] = dataIn ? "in" : "out";
    event["len"] = length;
    Print(out_, event);
}

void JsonEventPrinter::outcome(int status, std::string_view name) {
    auto event = named("outcome");
    event["status"] = status;
    event["outcome"] = name;
    Print(out_, event);
}

}  // namespace platform::terminal
