// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/linux/unique_fd.h"

namespace usb_product {

// A class request on the control endpoint that the function answers itself.
struct ControlRequest {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    bool toHost() const { return (requestType & 0x80) != 0; }
};

// What happened on the control endpoint.
struct ControlEvent {
    enum class Kind { Bind, Unbind, Enable, Disable, Setup, Suspend, Resume, Other } kind;
    ControlRequest setup;  // for Setup
};

// One mounted FunctionFS instance with the descriptors of a mass-storage interface (class
// 08, subclass 06 SCSI, protocol 50 Bulk-Only) and its two bulk endpoints open.
class FunctionFs {
  public:
    // Mounts the instance `name` on `mountPoint` (created when missing), writes the
    // descriptors and strings, opens the endpoints. Null with the reason in `error`.
    static std::unique_ptr<FunctionFs> open(const std::string& name, const std::string& mountPoint,
                                            std::string& error);
    ~FunctionFs();
    FunctionFs(const FunctionFs&) = delete;
    FunctionFs& operator=(const FunctionFs&) = delete;

    int controlFd() const { return ep0_.get(); }
    int bulkInFd() const { return bulkIn_.get(); }
    int bulkOutFd() const { return bulkOut_.get(); }

    // The next event on the control endpoint; nothing when reading failed.
    std::optional<ControlEvent> readControlEvent();
    // Answers the pending setup request: its data stage to the host, an empty status stage,
    // or a stall.
    bool replyControl(std::span<const std::uint8_t> data);
    bool acknowledgeControl();
    void stallControl(const ControlRequest& request);

    // Halts an endpoint until the host clears it.
    void haltBulkIn();
    void haltBulkOut();

  private:
    FunctionFs() = default;

    std::string mountPoint_;
    bool mounted_ = false;
    platform::linux_backend::UniqueFd ep0_;
    platform::linux_backend::UniqueFd bulkIn_;
    platform::linux_backend::UniqueFd bulkOut_;
};

}  // namespace usb_product
