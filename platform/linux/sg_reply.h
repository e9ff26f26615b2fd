// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <scsi/sg.h>

#include "platform/pass_through.h"

namespace platform::linux_backend {

// Reads what the kernel wrote into the header of a request that SG_IO carried: the status
// byte, the bytes moved (never more than were asked for) and whether the request completed:
// neither the host adapter nor the driver reported an error (sense data waiting is not an
// error). The sense data is already in the request's buffer.
bool readCompletedRequest(const sg_io_hdr_t& header, PassThroughRequest& request);

}  // namespace platform::linux_backend
