// SPDX-License-Identifier: Apache-2.0
#include "device/usb_identity.h"

#include "device/usb_ids.h"

// Reads at most four characters, and lowercase letters count as 0: "1b40" gives 0x1040, and a
// two-character "1B" gives 0x1B.
std::uint16_t ParseHexWord(std::string_view text) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) {
        char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        value = value * 16 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

bool IsUsbStorageDisk(std::string_view compatibleId) {
    // substr clamps at the end, so a text shorter than 12 characters simply compares unequal.
    return compatibleId.substr(0, 12) == "USBSTOR\\Disk";
}

namespace {

// The four characters after a "VID_" or "PID_" that starts at `at` reach the next field.
bool FieldTooShort(std::string_view parentId, std::size_t at) {
    // Looks at the four characters after the prefix; for "VID_12&PID..." the '&' falls inside
    // them, so the parse is refused.
    return parentId.substr(at + 4, 4).find_first_of("&\\") != std::string_view::npos;
}

// The UTF-8 sequence that starts at `at`: its length in bytes and the UTF-16 characters it
// stands for. A byte that does not start a complete sequence stands alone, as one character.
struct Sequence {
    std::size_t bytes;
    std::size_t units;
};
Sequence SequenceAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // The lead byte gives the sequence length; a continuation byte or a byte from 0xF8 up gives 0
    // and is counted alone.
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 0;
    // A sequence cut off by the end of the text counts as one unit for its lead byte, and the
    // remaining bytes are taken one at a time.
    if (length == 0 || at + length > text.size()) return {1, 1};
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return {1, 1};
    // Four-byte sequences lie outside the Basic Multilingual Plane and take a surrogate pair,
    // hence two units.
    return {length, length == 4 ? 2u : 1u};
}

}  // namespace

std::optional<ParentIdentity> ParseParentDeviceId(std::string_view parentId) {
    std::size_t vidAt = parentId.find("VID_");
    std::size_t pidAt = parentId.find("PID_");
    if (vidAt == std::string_view::npos || pidAt == std::string_view::npos) return std::nullopt;
    // "VID_" and its four digits must fit inside the text.
    if (vidAt + 8 > parentId.size()) return std::nullopt;
    // The serial starts at the ninth character after "PID_": four digits and a backslash.
    if (pidAt + 9 > parentId.size()) return std::nullopt;
    if (FieldTooShort(parentId, vidAt) || FieldTooShort(parentId, pidAt)) return std::nullopt;
    // For "USB\VID_4D7B&PID_1B40\ABC", this gives vid 0x4D7B, pid 0x1B40 and serial "ABC"; the
    // character after the PID digits is skipped whatever it is.
    return ParentIdentity{ParseHexWord(parentId.substr(vidAt + 4, 4)),
                          ParseHexWord(parentId.substr(pidAt + 4, 4)),
                          std::string(parentId.substr(pidAt + 9))};
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        Sequence s = SequenceAt(text, at);
        at += s.bytes;
        units += s.units;
    }
    return units;
}

std::string_view Utf16Prefix(std::string_view text, std::size_t units) {
    std::size_t at = 0;
    while (at < text.size()) {
        Sequence s = SequenceAt(text, at);
        // A sequence that would go over the budget ends the prefix, so a surrogate pair is never
        // split: a four-byte character with one unit left is left out.
        if (s.units > units) break;
        units -= s.units;
        at += s.bytes;
    }
    return text.substr(0, at);
}

CodeLocation ClassifyCodeLocation(std::uint16_t vid, std::uint16_t pid, std::string_view serial) {
    if (vid == VID_LOADER && pid == PID_MASK_CODE) return CodeLocation::MaskCode;
    if (vid == VID_LOADER && pid == PID_PROTECT_CODE) return CodeLocation::ProtectCode;
    // A serial shorter than SN_OTA_CODE compares unequal after substr clamps it and counts as
    // ApplicationCode.
    if (vid == VID_APPLICATION && pid == PID_APPLICATION)
        return serial.substr(0, SN_OTA_CODE.size()) == SN_OTA_CODE ? CodeLocation::OtaCode
                                                                   : CodeLocation::ApplicationCode;
    return CodeLocation::NotProduct;
}
