// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/device_system.h"
#include "platform/record/image_payloads.h"
#include "platform/record/recording_writer.h"
#include "platform/record/serial_mask.h"

namespace platform::record {

// A device system that passes everything to another one and writes what passed to a
// recording: each listing, each device change, each open with its result and each request
// with its answer (and, for one that failed, the failure the device system reported while
// making it), stamped with the tick at which it happened.
//
// Safe to use from several threads as far as the device system beneath is.
class RecordingDeviceSystem final : public DeviceSystem {
  public:
    struct Settings {
        // Data-out that is a piece of these images is recorded by reference.
        ImagePayloads images;
        bool maskSerials = false;
        // How many requests have reached a path's device so far; tells a request the device
        // system refused from one it sent. Without it every request counts as sent.
        std::function<std::size_t(const std::string& path)> sentCount;
    };

    RecordingDeviceSystem(DeviceSystem& real, RecordingWriter& writer, Settings settings);
    ~RecordingDeviceSystem() override;

    // Where the tick of each entry comes from: the main window's count of dispatched ticks.
    // Setting another source (or none) keeps the last tick the old one gave.
    void setTickSource(std::function<std::uint64_t()> ticks);
    // Ends the recording and puts the file in place; false with the reason in `error`.
    bool finish(const End& end, std::string& error);

    // DeviceSystem
    std::unique_ptr<DiskInterfaceSet> presentDiskInterfaces() override;
    DeviceHandle open(const std::string& path) override;
    void setListener(Listener listener) override;
    // Failures pass on to `listener`; without one, their line goes to standard error.
    void setFailureListener(FailureListener listener) override;
    int eventFd() const override { return real_.eventFd(); }
    void processEvents() override { real_.processEvents(); }

  private:
    class Connection;
    void write(Entry entry);  // stamps and writes, under the lock
    std::uint32_t tickNow();

    DeviceSystem& real_;
    RecordingWriter& writer_;
    Settings settings_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::recursive_mutex mutex_;
    std::function<std::uint64_t()> ticks_;
    FailureListener failureListener_;
    std::uint32_t lastTick_ = kNoTick;
    std::uint32_t opens_ = 0;
    SerialMask mask_;
};

}  // namespace platform::record
