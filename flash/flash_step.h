// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string_view>

#include "device/isp_channel.h"
#include "device/isp_commands.h"

// Where a programming procedure reports each step it has passed.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void ProgressAdvance() = 0;
};

// One step of a programming procedure: its log line, then its command. A failed command adds
// "FAIL." to the log. Returns whether the command succeeded.
bool FlashStep(const IspChannel& channel, std::string_view line, const IspCommand& command,
               Tail tail, std::uint8_t argument = 0, const std::uint8_t* image = nullptr);
