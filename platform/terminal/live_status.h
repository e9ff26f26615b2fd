// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <ostream>
#include <string>

#include "platform/headless/observer.h"

namespace platform::headless {
class HeadlessWindowSystem;
}

namespace platform::terminal {

// For a person watching a terminal: keeps the banner and a progress bar on one line of
// `status` (stderr), redrawn in place, while `inner` prints the events as usual. The status
// line is taken away before anything else is printed and drawn again after it, so the
// printed lines stay exactly as they are.
class LiveStatus final : public headless::Observer {
  public:
    LiveStatus(headless::HeadlessWindowSystem& windows, headless::Observer& inner,
               std::ostream& status)
        : windows_(windows), inner_(inner), status_(status) {}
    ~LiveStatus() override { finish(); }
    LiveStatus(const LiveStatus&) = delete;
    LiveStatus& operator=(const LiveStatus&) = delete;

    void textChanged(int id, const std::string& before, const std::string& after) override;
    void textAppended(int id, const std::string& more) override;
    void bitmapChanged(int id, int bitmapId) override;
    void posChanged(int id, int pos) override;
    void enabledChanged(int id, bool enabled) override;
    void messageBox(const std::string& text) override;

    // A line of its own on the status stream (a trace line, for instance), above the status.
    void printLine(const std::string& line);
    // Takes the status line away for good.
    void finish();

    // The status line: the banner, a bar of kBarWidth cells and the position.
    static constexpr int kBarWidth = 20;
    static std::string Format(const std::string& banner, int pos, int high);

  private:
    template <typename Event>
    void around(Event&& event);
    void erase();
    void draw();

    headless::HeadlessWindowSystem& windows_;
    headless::Observer& inner_;
    std::ostream& status_;
    std::string banner_;
    int pos_ = 0;
    bool shown_ = false;
    bool finished_ = false;
};

}  // namespace platform::terminal
