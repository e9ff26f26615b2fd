// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

#include "platform/device_system.h"

// Where the lines of an exchange with the device go.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void LogAppend(std::string line) = 0;
};

// What one exchange with the device uses: the open device, the buffer that data-in replies are
// read into, and the log. The caller owns all three.
struct IspChannel {
    platform::DeviceHandle& device;
    std::uint8_t* reply;
    LogSink& log;
};
