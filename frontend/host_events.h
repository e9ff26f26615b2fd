#pragma once

#include <string>

#include "app/update_events.h"
#include "platform/headless/observer.h"

namespace platform::headless {
class HeadlessWindowSystem;
}

namespace frontend {

// The dialog's typed events as its headless window shows them: the one place the line window
// takes them from while the dialog does not hand them on itself. Log lines are the text the
// dialog appended, cut at its CR LF line ends; the banner, the progress, the button and the
// message boxes are the controls' changes.
class HostEvents final : public platform::headless::Observer {
  public:
    HostEvents(platform::headless::HeadlessWindowSystem& windows, events::UpdateEvents& to)
        : windows_(windows), to_(to) {}

    void textChanged(int id, const std::string& before, const std::string& after) override;
    void textAppended(int id, const std::string& more) override;
    void bitmapChanged(int id, int bitmapId) override;
    void posChanged(int id, int pos) override;
    void enabledChanged(int id, bool enabled) override;
    void messageBox(const std::string& text) override;

  private:
    void lines(const std::string& more);

    platform::headless::HeadlessWindowSystem& windows_;
    events::UpdateEvents& to_;
    std::string partial_;  // a line whose end has not come yet
};

}  // namespace frontend
