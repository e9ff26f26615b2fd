// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/record/session.h"

namespace platform::record {

inline constexpr char kMagic[8] = {'Q', 'P', 'I', 'S', 'P', 'R', 'E', 'C'};
// Bounds that keep a damaged or hostile file from making the reader allocate without end.
inline constexpr std::size_t kMaxSessionBytes = 64u << 20;
inline constexpr std::size_t kMaxFieldBytes = 1u << 24;

// The file's uncompressed head: magic, format version, header fields and their CRC-32.
std::vector<std::uint8_t> encodeHead(const Header& header);
// One entry of the compressed session.
void encodeEntry(const Entry& entry, std::vector<std::uint8_t>& out);

// A whole recording file, or one line saying why it is refused: not a recording, truncated,
// damaged, of a newer format or of another product family.
std::variant<Recording, std::string> parseRecording(std::span<const std::uint8_t> file);
std::variant<Recording, std::string> readRecordingFile(const std::string& path);

}  // namespace platform::record
