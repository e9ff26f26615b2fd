// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fuzzing {

// The fuzzer's bytes, taken from the front. Once they run out every read gives zeros, so any
// input, however short, is a complete run.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

    bool empty() const { return rest_.empty(); }
    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        std::uint8_t b = rest_.front();
        rest_ = rest_.subspan(1);
        return b;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16() | std::uint32_t{u16()} << 16); }
    // Up to n bytes; fewer when the input ends first.
    std::span<const std::uint8_t> bytes(std::size_t n) {
        auto taken = rest_.first(std::min(n, rest_.size()));
        rest_ = rest_.subspan(taken.size());
        return taken;
    }
    // The text up to the next NUL (or the end), without it.
    std::string word() {
        auto end = std::find(rest_.begin(), rest_.end(), std::uint8_t{0});
        std::string text(rest_.begin(), end);
        rest_ = rest_.subspan(std::min(rest_.size(), text.size() + 1));
        return text;
    }

  private:
    std::span<const std::uint8_t> rest_;
};

}  // namespace fuzzing
