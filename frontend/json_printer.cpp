// SPDX-License-Identifier: Apache-2.0
#include "frontend/json_printer.h"

#include <cstdio>

#include "frontend/text_printer.h"
#include "frontend/visible_text.h"
#include "platform/stop_signals.h"
#include "platform/terminal/json_line.h"

namespace frontend {

using platform::terminal::SetText;

// Each byte becomes two upper-case hex digits with a space before all but the first, so {0x12,
// 0xAB} gives "12 AB" and an empty span gives "". Four characters hold " XX" and the terminator.
std::string CdbHex(std::span<const std::uint8_t> cdb) {
    std::string hex;
    for (std::uint8_t byte : cdb) {
        char digits[4];
        std::snprintf(digits, sizeof digits, hex.empty() ? "%02X" : " %02X", byte);
        hex += digits;
    }
    return hex;
}

// ordered_json keeps fields in insertion order, so "port" follows the event's name in every object
// built here.
nlohmann::ordered_json JsonPrinter::named(std::string_view name) const {
    auto event = platform::terminal::JsonEvent(name);
    if (port_) SetText(event, "port", *port_);
    return event;
}

void JsonPrinter::print(const nlohmann::ordered_json& event) {
    // Flushed after each object, so a script reading a pipe gets every event as it happens.
    out_ << platform::terminal::JsonLine(event) << '\n' << std::flush;
}

void JsonPrinter::logLine(std::string_view line) {
    auto event = named("log");
    // The log line as the text form shows it: never a CR or LF, no control characters.
    event["text"] = IsBlankLogLine(line) ? std::string() : VisibleText(line);
    print(event);
}

void JsonPrinter::logCleared() {
    print(named("log_cleared"));
}

void JsonPrinter::banner(events::Banner banner) {
    // Only a change of banner is printed. The first banner always is, since banner_ starts empty.
    if (banner_ == banner) return;
    banner_ = banner;
    auto event = named("banner");
    event["text"] = events::BannerText(banner);
    print(event);
}

void JsonPrinter::progress(int position, int maximum) {
    // Only a changed position is printed, so a change of the maximum alone prints nothing.
    // position_ starts at 0, so a first report of 0 is not printed.
    if (position == position_) return;
    position_ = position;
    auto event = named("progress");
    event["pos"] = position;
    event["high"] = maximum;
    print(event);
}

void JsonPrinter::updateButton(bool enabled) {
    auto event = named("button");
    event["enabled"] = enabled;
    print(event);
}

void JsonPrinter::messageBox(events::Message kind, std::string_view text) {
    auto event = named("message");
    event["text"] = std::string(text);
    event["kind"] = events::MessageName(kind);
    print(event);
}

void JsonPrinter::deviceSeen(const events::DeviceSeen& device) {
    auto event = named("device");
    SetText(event, "node", device.node);
    // An empty port prints as JSON null rather than an empty string.
    if (device.port.empty())
        event["usb_port"] = nullptr;
    else
        SetText(event, "usb_port", device.port);
    // The ids print as at least four zero-padded upper-case hex digits, e.g. 0x0A5C gives "0A5C".
    // As strings, they keep their leading zeros.
    char id[8];
    std::snprintf(id, sizeof id, "%04X", device.vid);
    event["vid"] = id;
    std::snprintf(id, sizeof id, "%04X", device.pid);
    event["pid"] = id;
    SetText(event, "serial", device.serial);
    event["code"] = events::CodeLocationName(device.code);
    print(event);
}

void JsonPrinter::firmwareJudged(const events::FirmwareJudged& firmware) {
    auto event = named("firmware");
    event["memory"] = events::MemoryName(firmware.memory);
    // Empty texts become null, so a script can tell a missing tag, version, name or image version
    // from a present one.
    auto textOrNull = [&](const char* key, const std::string& text) {
        if (text.empty())
            event[key] = nullptr;
        else
            SetText(event, key, text);
    };
    textOrNull("tag", firmware.tag);
    textOrNull("version", firmware.version);
    textOrNull("name", firmware.name);
    event["verdict"] = events::VerdictName(firmware.verdict);
    textOrNull("image_version", firmware.imageVersion);
    print(event);
}

void JsonPrinter::requestFailed(const events::RequestFailed& failure) {
    auto event = named("error");
    SetText(event, "node", failure.node);
    event["command"] = failure.command;
    event["kind"] = platform::FailureKindName(failure.kind);
    SetText(event, "text", failure.text);
    print(event);
}

void JsonPrinter::interrupted(int signal) {
    auto event = named("interrupted");
    event["signal"] = platform::stopSignalName(signal);
    print(event);
}

void JsonPrinter::request(std::span<const std::uint8_t> cdb, bool dataIn, std::uint32_t length) {
    auto event = named("trace");
    event["cdb"] = CdbHex(cdb);
    // The direction is "in" for data coming from the product and "out" otherwise.
    event["dir"] = dataIn ? "in" : "out";
    event["len"] = length;
    print(event);
}

void JsonPrinter::outcome(int status, std::string_view name) {
    auto event = named("outcome");
    event["status"] = status;
    event["outcome"] = name;
    print(event);
}

}  // namespace frontend
