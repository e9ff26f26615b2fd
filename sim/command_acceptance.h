// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <vector>

#include "device/isp_commands.h"
#include "sim/code_location.h"
#include "tools/firmware_layout.h"

namespace sim {

// Whether the code running in a location answers a command; application firmware answers the
// identity commands only from its current command level on.
bool acceptsCommand(CodeLocation location, CommandLevel applicationLevel,
                    const IspCommand& command);

// What a boot ROM answers to the mask query: its name, zero-filled.
std::vector<std::uint8_t> maskQueryReply(MaskVariant variant);

}  // namespace sim
