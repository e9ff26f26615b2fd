// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/event_printer.h"

#include "platform/headless/headless_window_system.h"
#include "res/resource.h"
#include "res/templates.h"

namespace platform::terminal {

// Carriage returns and line feeds become "\r" and "\n", so a message stays on one output line.
std::string EventPrinter::Escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

// Each piece ending in CRLF is written with a plain line feed, and a tail without one is written
// as a last line. Example: "a\r\nb" prints "a" and "b"; text ending in CRLF adds no empty line.
void EventPrinter::printLines(std::string_view text) {
    // The lines as SplitCrLfLines gives them, written straight from the text.
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string_view::npos;
         end = text.find("\r\n", start)) {
        out_.write(text.data() + start, static_cast<std::streamsize>(end - start)).put('\n');
        start = end + 2;
    }
    if (start < text.size())
        out_.write(text.data() + start, static_cast<std::streamsize>(text.size() - start))
            .put('\n');
    out_.flush();
}

void EventPrinter::textChanged(int id, const std::string& before, const std::string& after) {
    if (id != IDC_LOG) return;
    // When the new text extends the old, only the added tail is printed. Example: "x\r\n" to
    // "x\r\ny\r\n" prints "y". Otherwise the log was replaced, and all of it is printed after the
    // marker.
    if (after.compare(0, before.size(), before) == 0) {
        printLines(after.substr(before.size()));
        return;
    }
    out_ << "== log cleared\n";
    printLines(after);
}

void EventPrinter::textAppended(int id, const std::string& more) {
    if (id == IDC_LOG) printLines(more);
}

void EventPrinter::bitmapChanged(int id, int bitmapId) {
    if (id != IDC_BANNER) return;
    std::string text(res::bannerText(bitmapId));
    // A bitmap with the same banner text prints nothing.
    if (text == banner_) return;
    banner_ = text;
    out_ << "== banner: " << text << '\n' << std::flush;
}

void EventPrinter::posChanged(int id, int pos) {
    if (id != IDC_PROGRESS) return;
    // The upper bound comes from the main window's progress control, 0 when there is no main
    // window.
    int high = windows_.mainWindow() ? windows_.mainWindow()->control(IDC_PROGRESS).high : 0;
    out_ << "== progress: " << pos << '/' << high << '\n' << std::flush;
}

void EventPrinter::enabledChanged(int id, bool enabled) {
    if (id != IDC_UPDATE_FW) return;
    out_ << "== button: " << (enabled ? "enabled" : "disabled") << '\n' << std::flush;
}

// Escaped, so the message prints on one line.
void EventPrinter::messageBox(const std::string& text) {
    out_ << "== message: " << Escape(text) << '\n' << std::flush;
}

}  // namespace platform::terminal
