// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/product_details.h"

#include <cstdio>

namespace platform::qt {

void ProductDetails::deviceSeen(const events::DeviceSeen& device) {
    // Both memories are cleared before changed_ runs, so the callback never sees the earlier
    // product's firmware beside the new device.
    device_ = device;
    ef64_.reset();
    ef32_.reset();
    if (changed_) changed_();
}

void ProductDetails::firmwareJudged(const events::FirmwareJudged& firmware) {
    (firmware.memory == events::Memory::EF64 ? ef64_ : ef32_) = firmware;
    // changed_ may be empty, for example before any window listens or after LogWindow's destructor
    // cleared it.
    if (changed_) changed_();
}

const std::optional<events::FirmwareJudged>& ProductDetails::firmware(events::Memory memory) const {
    return memory == events::Memory::EF64 ? ef64_ : ef32_;
}

std::string CodeLocationWords(events::CodeLocation code) {
    switch (code) {
        case events::CodeLocation::MaskCode:
            return "mask code";
        case events::CodeLocation::ProtectCode:
            return "protect code";
        case events::CodeLocation::ApplicationCode:
            return "application code";
        case events::CodeLocation::OtaCode:
            return "OTA code";
        case events::CodeLocation::Other:
            break;
    }
    // CodeLocation::Other, and any value the switch does not name, give "unknown".
    return "unknown";
}

std::string VerdictWords(events::Verdict verdict) {
    switch (verdict) {
        case events::Verdict::Antique:
            return "too old to update";
        case events::Verdict::Old:
            return "older, to update";
        case events::Verdict::Current:
            return "current";
        case events::Verdict::New:
            return "newer";
        case events::Verdict::NoCode:
            return "no firmware";
        case events::Verdict::Protect:
            return "protect code";
        case events::Verdict::NotJudged:
            break;
    }
    // NotJudged, and any value the switch does not name, give "not judged".
    return "not judged";
}

namespace {

std::string Hex4(std::uint16_t value) {
    char text[8];
    // "%04x" pads to four lowercase hex digits, so 0x1a2 gives "01a2". A uint16_t never needs more
    // than four digits, so eight bytes hold them with the terminator.
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

std::string FirmwareText(const std::optional<events::FirmwareJudged>& firmware) {
    if (!firmware) return "not read";
    std::string text = "tag " + firmware->tag + ", version " + firmware->version;
    // Example: tag "T", version "1.2", an empty name and verdict Old give "tag T, version 1.2:
    // older, to update".
    if (!firmware->name.empty()) text += ", \"" + firmware->name + "\"";
    text += ": " + VerdictWords(firmware->verdict);
    if (!firmware->imageVersion.empty()) text += "; this tool's image: " + firmware->imageVersion;
    return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ProductDetails::fields() const {
    // Without a device there are no fields at all, even if firmware was judged.
    if (!device_) return {};
    return {
        {"Node", device_->node},
        {"USB port", device_->port.empty() ? "unknown" : device_->port},
        {"USB ID", Hex4(device_->vid) + ":" + Hex4(device_->pid)},
        {"Serial", device_->serial},
        {"Code", CodeLocationWords(device_->code)},
        {"EF64", FirmwareText(ef64_)},
        {"EF32_0", FirmwareText(ef32_)},
    };
}

}  // namespace platform::qt
