// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/update_events.h"

namespace frontend {

// Prints what the dialog does as text: every log line as appended, one per line, and every
// other event on a line that starts with "== ". Text that may have come from a device is
// printed with its control characters made visible.
class TextPrinter final : public events::UpdateEvents {
  public:
    explicit TextPrinter(std::ostream& out) : out_(out) {}

    void logLine(std::string_view line) override;
    void logCleared() override;
    void banner(events::Banner banner) override;
    void progress(int position, int maximum) override;
    void updateButton(bool enabled) override;
    void messageBox(events::Message kind, std::string_view text) override;
    void interrupted(int signal) override;

  private:
    std::ostream& out_;
    std::optional<events::Banner> banner_;
    int position_ = 0;
};

// The dialog's blank line: a line holding one CR, which with its line end reads as one line
// end (CR CR LF), as the window shows it.
inline bool IsBlankLogLine(std::string_view line) {
    return line == "\r";
}

}  // namespace frontend
