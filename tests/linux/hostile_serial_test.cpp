// SPDX-License-Identifier: Apache-2.0
// A device chooses its serial. Whatever bytes it puts there, read through real sysfs data, the
// terminal shows them as visible escapes (text output and --list), and JSON carries them
// exactly, escaped as JSON, without one raw control character on the line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "frontend/json_printer.h"
#include "frontend/product_list.h"
#include "frontend/text_printer.h"
#include "frontend/visible_text.h"
#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "platform/terminal/json_line.h"

namespace linux_testing {
namespace {

// No byte that could move the cursor or start a control sequence; `blankLines` allows the
// dialog's own blank line, a lone CR.
void ExpectNoControls(const std::string& text, bool blankLines) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (blankLines && line == "\r") continue;
        SCOPED_TRACE(line);
        for (std::size_t i = 0; i < line.size(); ++i) {
            auto byte = static_cast<unsigned char>(line[i]);
            EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << int(byte) << " at " << i;
            if (byte == 0xC2 && i + 1 < line.size()) {
                EXPECT_FALSE(static_cast<unsigned char>(line[i + 1]) <= 0x9F) << "C1 at " << i;
            }
        }
    }
}

TEST(HostileSerial, NeverReachesTheTerminalRawAndReachesJsonExactly) {
    struct Case {
        const char* what;
        std::string serial;
    };
    const Case cases[] = {
        {"line feed", "QP1\n== banner: Update complete!"},
        {"CR LF", "QP2\r\n== message: ok"},
        {"clear screen", "QP3\x1b[2J\x1b[H"},
        {"window title", "QP4\x1b]0;owned\x07"},
        {"OSC 52 clipboard", "QP5\x1b]52;c;cm0gLXJmIH4=\x07"},
        {"C1 CSI",
         "QP6\xC2\x9B"
         "2J"},
        {"invalid UTF-8", "QP7\xFF\xFE\x9B"},
        {"quotes", "QP8\"},{\"event\":\"outcome\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MockTestbed bed;
        MockDisk product = bed.addUsbDisk(Usb("6e39", "7c15", c.serial, "usb-storage", "0", 250));
        LinuxDialog harness;
        std::ostringstream text, json;
        frontend::TextPrinter textPrinter(text);
        frontend::JsonPrinter jsonPrinter(json);
        harness.events.subscribe(textPrinter);
        harness.events.subscribe(jsonPrinter);
        harness.start();

        // Text: the serial's line, escaped, and no raw control anywhere.
        ExpectNoControls(text.str(), true);
        EXPECT_NE(text.str().find("\nSN:" + frontend::VisibleText(c.serial) + "\n"),
                  std::string::npos)
            << text.str();

        // JSON: every line parses, holds no raw control, and the device object has the exact
        // serial.
        ExpectNoControls(json.str(), false);
        std::istringstream lines(json.str());
        int devices = 0;
        for (std::string line; std::getline(lines, line);) {
            auto event = nlohmann::ordered_json::parse(line);  // throws when not JSON
            if (event.at("event") != "device") continue;
            ++devices;
            EXPECT_EQ(platform::terminal::TextOf(event, "serial"), c.serial);
            EXPECT_EQ(event.at("node"), product.devnode);
        }
        EXPECT_EQ(devices, 1);

        // --list, as text and as JSON.
        frontend::Options options;
        std::ostringstream listed, listedJson, err;
        EXPECT_EQ(frontend::RunList(options, harness.devices, nullptr, listed, err), 0);
        ExpectNoControls(listed.str(), false);
        EXPECT_NE(listed.str().find("SN:" + frontend::VisibleText(c.serial) + "\n"),
                  std::string::npos)
            << listed.str();
        options.json = true;
        EXPECT_EQ(frontend::RunList(options, harness.devices, nullptr, listedJson, err), 0);
        ExpectNoControls(listedJson.str(), false);
        auto first =
            nlohmann::ordered_json::parse(listedJson.str().substr(0, listedJson.str().find('\n')));
        EXPECT_EQ(platform::terminal::TextOf(first, "serial"), c.serial);
    }
}

}  // namespace
}  // namespace linux_testing
