// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <map>
#include <string>

namespace platform::record {

// Replaces the serial numbers of a recording: each serial gets a stand-in of the same length,
// its number in order of appearance in digits, so that two products stay two. The prefix of
// the OTA Code's serial is kept: it tells the code location, not the product.
class SerialMask {
  public:
    // A parent identifier (USB\VID_vvvv&PID_pppp\serial) with its serial masked.
    std::string maskParentId(const std::string& parentId);
    // `text` with every serial masked so far replaced by its stand-in.
    std::string maskText(std::string text) const;

  private:
    std::string standIn(const std::string& serial);

    std::map<std::string, std::string> standIns_;
};

}  // namespace platform::record
