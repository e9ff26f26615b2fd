// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "app/update_events.h"

namespace frontend {

// Prints what the dialog does as one JSON object per line, for scripts: each log line, banner,
// progress, button, message box and cleared log as in the text form, plus the device seen,
// each firmware judged, each failed open or request, an interruption, the requests sent to a
// simulated product and the outcome of the run. With a port (a dialog of a line), every object
// also says which port it is about, right after its name.
class JsonPrinter final : public events::UpdateEvents {
  public:
    explicit JsonPrinter(std::ostream& out, std::optional<std::string> port = std::nullopt)
        : out_(out), port_(std::move(port)) {}

    void logLine(std::string_view line) override;
    void logCleared() override;
    void banner(events::Banner banner) override;
    void progress(int position, int maximum) override;
    void updateButton(bool enabled) override;
    void messageBox(events::Message kind, std::string_view text) override;
    void deviceSeen(const events::DeviceSeen& device) override;
    void firmwareJudged(const events::FirmwareJudged& firmware) override;
    void requestFailed(const events::RequestFailed& failure) override;
    void interrupted(int signal) override;

    // A request as it reached the product: its CDB bytes, direction and transfer length.
    void request(std::span<const std::uint8_t> cdb, bool dataIn, std::uint32_t length);
    // How the run ended: the exit status and its name.
    void outcome(int status, std::string_view name);

  private:
    nlohmann::ordered_json named(std::string_view name) const;
    void print(const nlohmann::ordered_json& event);

    std::ostream& out_;
    std::optional<std::string> port_;
    std::optional<events::Banner> banner_;
    int position_ = 0;
};

// The CDB bytes in upper-case hexadecimal, separated by spaces.
std::string CdbHex(std::span<const std::uint8_t> cdb);

}  // namespace frontend
