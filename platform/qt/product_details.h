// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/update_events.h"

namespace platform::qt {

// What the dialog last told of the product it found: its node, USB port, serial and where its
// code runs, and for each memory the firmware it holds and how it was judged. A product seen
// anew forgets the firmware of the one before.
class ProductDetails final : public events::UpdateEvents {
  public:
    void deviceSeen(const events::DeviceSeen& device) override;
    void firmwareJudged(const events::FirmwareJudged& firmware) override;

    // Called after every change.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    bool known() const { return device_.has_value(); }
    const std::optional<events::DeviceSeen>& device() const { return device_; }
    const std::optional<events::FirmwareJudged>& firmware(events::Memory memory) const;
    // Label and value, in the order they are shown; empty before a product was seen.
    std::vector<std::pair<std::string, std::string>> fields() const;

  private:
    std::optional<events::DeviceSeen> device_;
    std::optional<events::FirmwareJudged> ef64_;
    std::optional<events::FirmwareJudged> ef32_;
    std::function<void()> changed_;
};

// Words for the values, as the window shows them.
std::string CodeLocationWords(events::CodeLocation code);
std::string VerdictWords(events::Verdict verdict);

}  // namespace platform::qt
