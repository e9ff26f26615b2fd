// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <string>

#include "platform/device_system.h"
#include "platform/linux/unique_fd.h"

namespace platform::linux_backend {

// An open SCSI generic node carrying requests through the SG_IO ioctl. The node is closed
// when the connection is destroyed.
//
// Each request is sent once. Signals are held back before the stop is read and while the
// kernel has the request, and acted on after: once the user has asked the run to stop, nothing
// more is sent, and the first request refused says so (once). A request interrupted all the
// same may still reach the device, so it is not sent again, and nothing after it on this
// connection either.
class SgConnection final : public DeviceConnection {
  public:
    using Diagnostics = std::function<void(const DeviceFailure& failure)>;

    // `diagnostics` receives one line for each request that fails in the transport, saying
    // why.
    SgConnection(UniqueFd fd, std::string path, Diagnostics diagnostics)
        : fd_(std::move(fd)), path_(std::move(path)), diagnostics_(std::move(diagnostics)) {}

    // Completed means the ioctl succeeded and neither the host adapter nor the driver reported
    // an error (sense data waiting is not an error). The status byte, the sense data and the
    // bytes moved are then in the request; judging the status is up to the caller.
    bool passThrough(PassThroughRequest& request) override;

  private:
    bool fail(const PassThroughRequest& request, FailureKind kind, std::string line);

    UniqueFd fd_;
    std::string path_;
    Diagnostics diagnostics_;
    bool interrupted_ = false;
    bool stopReported_ = false;
};

}  // namespace platform::linux_backend
