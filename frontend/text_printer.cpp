// SPDX-License-Identifier: Apache-2.0
#include "frontend/text_printer.h"

#include "frontend/visible_text.h"
#include "platform/stop_signals.h"

namespace frontend {

// The line end is added here, so `line` is expected to carry none of its own.
void TextPrinter::logLine(std::string_view line) {
    // The blank line goes out as the dialog wrote it; any other line may hold device text.
    if (IsBlankLogLine(line))
        out_ << line;
    else
        out_ << VisibleText(line);
    out_ << '\n' << std::flush;
}

void TextPrinter::logCleared() {
    out_ << "== log cleared\n" << std::flush;
}

void TextPrinter::banner(events::Banner banner) {
    // Only changes are printed; the first banner always is, since `banner_` starts empty.
    if (banner_ == banner) return;
    banner_ = banner;
    out_ << "== banner: " << events::BannerText(banner) << '\n' << std::flush;
}

void TextPrinter::progress(int position, int maximum) {
    // `position_` starts at 0, so a first `progress(0, n)` prints nothing, and a new maximum with
    // an unchanged position is not printed either.
    if (position == position_) return;
    position_ = position;
    out_ << "== progress: " << position << '/' << maximum << '\n' << std::flush;
}

void TextPrinter::updateButton(bool enabled) {
    out_ << "== button: " << (enabled ? "enabled" : "disabled") << '\n' << std::flush;
}

// The kind is not printed; VisibleMessage keeps a message with line ends on this one "== message:"
// line.
void TextPrinter::messageBox(events::Message /*kind*/, std::string_view text) {
    out_ << "== message: " << VisibleMessage(text) << '\n' << std::flush;
}

void TextPrinter::interrupted(int signal) {
    out_ << "== interrupted: " << platform::stopSignalName(signal) << '\n' << std::flush;
}

}  // namespace frontend
