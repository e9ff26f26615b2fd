// SPDX-License-Identifier: Apache-2.0
// The CRC-32 that seals firmware bodies and information pages.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tools/crc32.h"

namespace {

std::uint32_t BitByBit(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c ^= b;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(sim::crc32({}), 0x00000000u);
    EXPECT_EQ(sim::crc32(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(sim::crc32(Bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Crc32, EveryLengthAndAlignmentAgreesWithTheBitwiseDefinition) {
    std::vector<std::uint8_t> data(4096 + 8);
    std::uint32_t x = 12345;
    for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 4096}) {
            std::span<const std::uint8_t> part(data.data() + offset, length);
            EXPECT_EQ(sim::crc32(part), BitByBit(part)) << offset << "+" << length;
        }
}

}  // namespace
