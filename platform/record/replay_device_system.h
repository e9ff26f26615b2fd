// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/device_system.h"
#include "platform/record/session.h"

namespace platform::record {

// A device system that serves a recording: the listings, opens and answers in the order the
// recorded run asked for them, and the device changes at the ticks they came. Every call must
// be the one the recording holds next (a request: the same CDB, direction, length and data);
// the first one that is not makes the run leave the recording: that call and every one after
// it fail, and divergence() says where and how it differed.
class ReplayDeviceSystem final : public DeviceSystem {
  public:
    using RequestListener = std::function<void(const PassThroughRequest&)>;

    explicit ReplayDeviceSystem(Recording recording);
    ~ReplayDeviceSystem() override;

    const Header& header() const { return recording_.header; }
    const End& end() const;
    std::uint32_t endTick() const { return recording_.entries.back().tick; }

    // The main window's count of dispatched ticks.
    void setTickSource(std::function<std::uint64_t()> ticks) { ticks_ = std::move(ticks); }
    // Each request the recorded device received, as the tool sends it.
    void setRequestListener(RequestListener listener) { requestListener_ = std::move(listener); }

    // Hands the listener the device changes that came while the recorded run was waiting, up
    // to the next call it made, once the run has reached their tick. True when it handed any.
    bool deliverWaitingChanges();
    // Every entry before the end has been served.
    bool finished() const { return next_ + 1 >= recording_.entries.size(); }
    // Where and how the run left the recording; nothing while it follows it.
    const std::optional<std::string>& divergence() const { return divergence_; }
    // Marks the run as having left the recording for `reason` (the first reason stands).
    void diverge(const std::string& reason);

    // DeviceSystem
    std::unique_ptr<DiskInterfaceSet> presentDiskInterfaces() override;
    DeviceHandle open(const std::string& path) override;
    void setListener(Listener listener) override { listener_ = std::move(listener); }
    // The failures the recorded device system reported, at the calls it reported them.
    void setFailureListener(FailureListener listener) override {
        failureListener_ = std::move(listener);
    }

  private:
    class Connection;
    // The entry the next call must match, or null (after divergence(), with the reason set)
    // when there is none or it is another kind of entry.
    template <typename Kind>
    const Kind* expect(const std::string& call);
    bool serve(std::uint32_t connection, PassThroughRequest& request);
    // After a call: the changes that came while the recorded run was making it.
    void deliverChangesDuringCall();
    std::string describeNext() const;
    void reportFailure(DeviceFailure failure, const std::string& lines);

    Recording recording_;
    std::size_t next_ = 0;
    std::uint32_t opens_ = 0;
    std::uint32_t requests_ = 0;
    std::function<std::uint64_t()> ticks_;
    Listener listener_;
    RequestListener requestListener_;
    FailureListener failureListener_;
    std::vector<std::string> openPaths_;  // by the number of the open
    std::optional<std::string> divergence_;
};

// "FF 62 23 00 ... dir=in len=64": a request as the trace shows it.
std::string describeRequest(const std::array<std::uint8_t, 16>& cdb, std::uint8_t cdbLength,
                            std::uint8_t dataIn, std::uint32_t transferLength);

}  // namespace platform::record
