// SPDX-License-Identifier: Apache-2.0
#include "platform/record/byte_io.h"

#include <algorithm>

namespace platform::record {

// Low byte first: 0x1234 is written as 34 12.
void ByteWriter::u16(std::uint16_t value) {
    out_.push_back(static_cast<std::uint8_t>(value));
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void ByteWriter::text(const std::string& value) {
    // Longer texts than a field holds are cut; no text the tool records comes near it.
    std::size_t length = std::min<std::size_t>(value.size(), 0xFFFF);
    // A text of 70000 bytes is written with length 0xFFFF, followed by its first 65535 bytes.
    u16(static_cast<std::uint16_t>(length));
    out_.insert(out_.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
}

void ByteWriter::bytes(std::span<const std::uint8_t> value) {
    u32(static_cast<std::uint32_t>(value.size()));
    raw(value);
}

void ByteWriter::raw(std::span<const std::uint8_t> value) {
    out_.insert(out_.end(), value.begin(), value.end());
}

std::optional<std::span<const std::uint8_t>> ByteReader::raw(std::size_t count) {
    // Compared against the bytes left, not offset_ + count, so a huge count cannot wrap around;
    // offset_ never passes the size.
    if (count > in_.size() - offset_) {
        // Nothing more is read: every later read fails too.
        in_ = {};
        offset_ = 0;
        return std::nullopt;
    }
    auto part = in_.subspan(offset_, count);
    offset_ += count;
    return part;
}

std::optional<std::uint8_t> ByteReader::u8() {
    auto part = raw(1);
    if (!part) return std::nullopt;
    return (*part)[0];
}

std::optional<std::uint16_t> ByteReader::u16() {
    auto part = raw(2);
    if (!part) return std::nullopt;
    // The first byte is the low one, matching ByteWriter::u16.
    return static_cast<std::uint16_t>((*part)[0] | (*part)[1] << 8);
}

std::optional<std::uint32_t> ByteReader::u32() {
    auto part = raw(4);
    if (!part) return std::nullopt;
    std::uint32_t value = 0;
    // Assembles from the last byte down, so bytes 78 56 34 12 read as 0x12345678.
    for (int i = 3; i >= 0; --i) value = value << 8 | (*part)[static_cast<std::size_t>(i)];
    return value;
}

std::optional<std::string> ByteReader::text() {
    auto length = u16();
    if (!length) return std::nullopt;
    // A short length field or too few bytes after it both leave the reader failed.
    auto part = raw(*length);
    if (!part) return std::nullopt;
    return std::string(part->begin(), part->end());
}

std::optional<std::vector<std::uint8_t>> ByteReader::bytes(std::size_t limit) {
    auto length = u32();
    // A length above the limit empties the reader just like a short read, so no later field is
    // read from a wrong position.
    if (!length || *length > limit) {
        in_ = {};
        offset_ = 0;
        return std::nullopt;
    }
    auto part = raw(*length);
    if (!part) return std::nullopt;
    return std::vector<std::uint8_t>(part->begin(), part->end());
}

}  // namespace platform::record
