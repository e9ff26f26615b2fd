// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform::terminal {

// Version of the JSON event lines; raised only when a field changes meaning or goes away.
inline constexpr int kJsonEventVersion = 2;

// An event object that starts with its version and its name.
nlohmann::ordered_json JsonEvent(std::string_view name);

// Sets a text field. Text is UTF-8 in general, but bytes from a device (a serial, for
// instance) may not be: JSON cannot carry them, so each invalid sequence reads as U+FFFD in
// `key` and the exact bytes go beside it, in upper-case hexadecimal, as `key`_bytes.
void SetText(nlohmann::ordered_json& event, const std::string& key, const std::string& text);

// The exact text of a field SetText wrote: the bytes of its `_bytes` twin when it has one.
// Empty when the field is missing or not text.
std::string TextOf(const nlohmann::ordered_json& event, const std::string& key);

// The event on one line, without the line feed. Every control character in a text, DEL and
// U+0080 to U+009F included, is written as a \u escape.
std::string JsonLine(const nlohmann::ordered_json& event);

}  // namespace platform::terminal
