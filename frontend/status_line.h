// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/update_events.h"

namespace frontend {

// For a person watching a terminal: keeps the banner and a progress bar on one line of
// `status` (stderr), drawn in place, while `inner` prints the events as usual. The status line
// is the one writer of the terminal: it is taken away before anything else is printed (the
// events `inner` prints, the reasons of failed opens and requests, trace lines) and drawn again
// after, so the printed lines stay exactly as they are. It is drawn again only when it changed,
// and never wider than the terminal.
class StatusLine final : public events::UpdateEvents {
  public:
    // `columns`: the terminal's width, 0 when not known.
    StatusLine(events::UpdateEvents& inner, std::ostream& status, int columns = 0)
        : inner_(inner), status_(status), columns_(columns) {}
    ~StatusLine() override { finish(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void logLine(std::string_view line) override;
    void logCleared() override;
    void banner(events::Banner banner) override;
    void progress(int position, int maximum) override;
    void updateButton(bool enabled) override;
    void messageBox(events::Message kind, std::string_view text) override;
    void deviceSeen(const events::DeviceSeen& device) override { inner_.deviceSeen(device); }
    void firmwareJudged(const events::FirmwareJudged& firmware) override {
        inner_.firmwareJudged(firmware);
    }
    void stageEnded(events::StageEnd end) override { inner_.stageEnded(end); }
    // The failure's reason, on a line of its own above the status line.
    void requestFailed(const events::RequestFailed& failure) override;
    void interrupted(int signal) override;

    // A line of its own on the status stream (a trace line, for instance), above the status.
    void printLine(const std::string& line);
    // Takes the status line away for good.
    void finish();

    // The status line: the banner, a bar and the position, within `columns` (0: no limit).
    static constexpr int kBarWidth = 20;
    static std::string Format(std::string_view banner, int pos, int high, int columns = 0);

  private:
    template <typename Print>
    void around(Print&& print);
    void erase();
    void draw();

    events::UpdateEvents& inner_;
    std::ostream& status_;
    const int columns_;
    std::optional<events::Banner> banner_;
    int pos_ = 0;
    int high_ = 0;
    bool rangeKnown_ = false;
    std::string drawn_;
    bool shown_ = false;
    bool finished_ = false;
};

// The reasons of failed opens and requests on a stream of their own, one line each, with
// their control characters made visible.
class ReasonPrinter final : public events::UpdateEvents {
  public:
    explicit ReasonPrinter(std::ostream& err) : err_(err) {}
    void requestFailed(const events::RequestFailed& failure) override;

  private:
    std::ostream& err_;
};

}  // namespace frontend
