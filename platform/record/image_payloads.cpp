// SPDX-License-Identifier: Apache-2.0
#include "platform/record/image_payloads.h"

#include <zlib.h>

#include <algorithm>
#include <functional>

namespace platform::record {

// Starts zlib's running CRC at 0, so the result depends on these bytes alone and an empty span
// gives 0.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Ids the provider cannot find or load, and images of zero bytes, are left out, so describe()
// never searches an empty image.
ImagePayloads::ImagePayloads(const ResourceProvider& resources, const std::vector<int>& ids) {
    for (int id : ids) {
        auto handle = resources.find(id);
        auto data = handle ? resources.load(*handle) : std::nullopt;
        if (data && data->size != 0) images_.push_back({id, std::span(data->data, data->size)});
    }
}

// Looks for `data` first at the start of each image, then anywhere inside each one, and the first
// image that holds it wins. A reference keeps only the id, offset, length and CRC-32, so replay
// can check what was sent without the recording holding the bytes.
Payload ImagePayloads::describe(std::span<const std::uint8_t> data) const {
    Payload payload;
    if (data.empty()) return payload;
    auto reference = [&](const Image& image, std::size_t offset) {
        payload.form = Payload::Form::Image;
        payload.resourceId = static_cast<std::uint32_t>(image.id);
        payload.offset = static_cast<std::uint32_t>(offset);
        payload.length = static_cast<std::uint32_t>(data.size());
        payload.crc = crc32Of(data);
        return payload;
    };
    // Most transfers are an image's beginning: its head, or the whole of it.
    for (const Image& image : images_)
        if (image.bytes.size() >= data.size() &&
            std::equal(data.begin(), data.end(), image.bytes.begin()))
            return reference(image, 0);
    // The searcher is built once from `data` and reused for every image.
    std::boyer_moore_horspool_searcher searcher(data.begin(), data.end());
    for (const Image& image : images_) {
        auto found = std::search(image.bytes.begin(), image.bytes.end(), searcher);
        if (found != image.bytes.end())
            return reference(image, static_cast<std::size_t>(found - image.bytes.begin()));
    }
    // No image holds these bytes, so the payload carries its own copy of them.
    payload.form = Payload::Form::Bytes;
    payload.bytes.assign(data.begin(), data.end());
    return payload;
}

// An image reference is checked by length and CRC-32 alone, so replay needs no loaded images. A
// Bytes payload must match byte for byte, lengths included.
bool payloadMatches(const Payload& recorded, std::span<const std::uint8_t> sent) {
    switch (recorded.form) {
        case Payload::Form::None:
            return sent.empty();
        case Payload::Form::Bytes:
            return std::equal(sent.begin(), sent.end(), recorded.bytes.begin(),
                              recorded.bytes.end());
        case Payload::Form::Image:
            return sent.size() == recorded.length && crc32Of(sent) == recorded.crc;
    }
    return false;
}

}  // namespace platform::record
