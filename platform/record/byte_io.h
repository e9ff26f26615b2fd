// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::record {

// Little-endian fields appended to a byte buffer.
class ByteWriter {
  public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t value) { out_.push_back(value); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    // A length (u16 for text, u32 for bytes) and the bytes.
    void text(const std::string& value);
    void bytes(std::span<const std::uint8_t> value);
    void raw(std::span<const std::uint8_t> value);

  private:
    std::vector<std::uint8_t>& out_;
};

// Reads the fields ByteWriter writes. A read past the end fails, and every read after it.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}
    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<std::string> text();
    // At most `limit` bytes; a longer field fails.
    std::optional<std::vector<std::uint8_t>> bytes(std::size_t limit);
    std::optional<std::span<const std::uint8_t>> raw(std::size_t count);
    std::size_t offset() const { return offset_; }
    bool atEnd() const { return offset_ == in_.size(); }

  private:
    std::span<const std::uint8_t> in_;
    std::size_t offset_ = 0;
};

}  // namespace platform::record
