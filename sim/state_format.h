// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/product_state.h"

namespace sim {

// The simulated product's state file, format version 1. Integers are little-endian.
//
//   offset  size  field
//   0       8     magic "QPSIMPRD"
//   8       4     format version (1)
//   12      4     body length B
//   16      B     body
//   16+B    4     CRC-32 (IEEE 802.3) of bytes 0 .. 16+B-1
//
// The body, in order:
//   1     boot ROM: 0 = 0210, 1 = 0110
//   1     power: 0 = powered off, 1 = running (on the bus or restarting)
//   1     code location it runs in (or last ran in): 0 boot ROM, 1 protected loader,
//         2 Application Code, 3 OTA Code
//   1+1   key slot selected by the running code: flag (0 none, 1 selected), slot number
//   1+64  identity record of the last image head: flag (0 none, 1 held), the record
//   1+n   serial shown outside the OTA Code: length n (1..64), printable ASCII
//   1+n   serial shown by the OTA Code: likewise
//   then for EF64 and then EF32_0:
//   4+M   main area: length M (65536), the deciphered bytes it holds
//   1     information pages: count P (1 for EF64, 2 for EF32_0), then P times
//   128     one page
//
// A file is accepted only whole: right magic and version, the body length the file actually
// has, the checksum, and every field in its range. Anything else is refused with a reason.
inline constexpr std::uint32_t kStateFormatVersion = 1;

std::vector<std::uint8_t> encodeState(const ProductState& state);

// The state a file holds; empty, with the reason in `error`, for anything but a whole,
// well-formed file of this version.
std::optional<ProductState> decodeState(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace sim
