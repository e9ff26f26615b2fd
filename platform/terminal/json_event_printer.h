// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "platform/headless/observer.h"

namespace platform::headless {
class HeadlessWindowSystem;
}

namespace platform::terminal {

// Prints what the dialog shows as one JSON object per line, for scripts: the same events as
// the text form (each log line, banner, progress, button, message box, log cleared), plus the
// requests sent to a simulated product and the outcome of the run. With a port (a dialog of a
// line), every object also says which port it is about, right after its name.
class JsonEventPrinter final : public headless::Observer {
  public:
    JsonEventPrinter(headless::HeadlessWindowSystem& windows, std::ostream& out,
                     std::optional<std::string> port = std::nullopt)
        : windows_(windows), out_(out), port_(std::move(port)) {}

    void textChanged(int id, const std::string& before, const std::string& after) override;
    void textAppended(int id, const std::string& more) override;
    void bitmapChanged(int id, int bitmapId) override;
    void posChanged(int id, int pos) override;
    void enabledChanged(int id, bool enabled) override;
    void messageBox(const std::string& text) override;

    // A request as it reached the product: its CDB bytes, direction and transfer length.
    void request(std::span<const std::uint8_t> cdb, bool dataIn, std::uint32_t length);
    // How the run ended: the exit status and its name.
    void outcome(int status, std::string_view name);

  private:
    void printLines(const std::string& text);
    nlohmann::ordered_json named(std::string_view name) const;

    headless::HeadlessWindowSystem& windows_;
    std::ostream& out_;
    std::optional<std::string> port_;
    std::string banner_;
};

}  // namespace platform::terminal
