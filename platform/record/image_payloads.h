// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/record/session.h"
#include "platform/resource_provider.h"

namespace platform::record {

// The CRC-32 (zlib's) of a block of bytes.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);

// Tells data-out that is a piece of one of the tool's own images, so that a recording names
// the piece instead of holding it.
class ImagePayloads {
  public:
    // The images are the resources with these ids that `resources` can load; they must live as
    // long as this object.
    ImagePayloads(const ResourceProvider& resources, const std::vector<int>& ids);
    ImagePayloads() = default;

    // A reference to the image piece equal to `data`, or the bytes themselves when no image
    // holds them; nothing for no data.
    Payload describe(std::span<const std::uint8_t> data) const;

  private:
    struct Image {
        int id;
        std::span<const std::uint8_t> bytes;
    };
    std::vector<Image> images_;
};

// True when `sent` is what `recorded` says was sent.
bool payloadMatches(const Payload& recorded, std::span<const std::uint8_t> sent);

}  // namespace platform::record
