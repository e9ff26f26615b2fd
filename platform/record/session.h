// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/device_failure.h"
#include "platform/device_system.h"

namespace platform::record {

// What a recording holds: the session between the tool and its device system, one entry for
// each thing that passed, in the order it passed. The file layout is in docs/recording-format.md.

inline constexpr std::uint16_t kFormatVersion = 1;
// The family of products this tool updates; a recording of another family's tool is refused.
inline constexpr const char* kProductFamily = "quill-pcisp";
// A tick number for an entry made where no tick count was known (the line of --all).
inline constexpr std::uint32_t kNoTick = 0xFFFFFFFF;

struct Header {
    std::uint16_t version = kFormatVersion;
    std::string family = kProductFamily;
    std::string toolVersion;
    std::string kernel;  // uname: system, release, version, machine
    // The options of the recorded run that shape what it does.
    std::uint32_t tickMs = 1000;
    bool update = false;
    bool all = false;
    bool serialsMasked = false;
    bool simulated = false;

    bool operator==(const Header&) const = default;
};

// One disk of a listing, each read as it came out: nothing where that read failed.
struct ListedDisk {
    std::optional<std::string> path;
    std::optional<std::string> compatibleId;
    bool hasParent = false;
    std::optional<std::string> parentDeviceId;
    std::optional<std::string> port;

    bool operator==(const ListedDisk&) const = default;
};

struct Listing {
    bool obtained = false;  // false: the set could not be obtained
    std::vector<ListedDisk> disks;

    bool operator==(const Listing&) const = default;
};

struct Change {
    DeviceEvent event = DeviceEvent::Arrival;
    // True when it came while the tool was making a call (a device that left while it was
    // being sent a request), false when it came while the tool waited.
    bool duringCall = false;

    bool operator==(const Change&) const = default;
};

struct Open {
    std::string path;
    bool opened = false;
    std::optional<FailureKind> failure;
    std::string failureText;

    bool operator==(const Open&) const = default;
};

// What a data-out request carried: nothing, the bytes themselves, or a piece of one of the
// tool's own firmware images (by resource id and offset, with the length and CRC-32 of the
// bytes, so that another build's images are told apart).
struct Payload {
    enum class Form : std::uint8_t { None = 0, Bytes = 1, Image = 2 };
    Form form = Form::None;
    std::vector<std::uint8_t> bytes;
    std::uint32_t resourceId = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t crc = 0;

    bool operator==(const Payload&) const = default;
};

struct Request {
    std::uint32_t connection = 0;  // the number of the open it went through, from 0
    std::array<std::uint8_t, 16> cdb{};
    std::uint8_t cdbLength = 0;
    std::uint8_t dataIn = 0;
    std::uint32_t transferLength = 0;
    std::uint32_t timeOutValue = 0;
    Payload dataOut;
    // The answer.
    bool completed = false;
    bool sent = true;  // false: it never reached the device (a refused or dead handle)
    std::optional<FailureKind> failedAs;  // why it did not complete, as the request says
    std::uint8_t scsiStatus = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    std::vector<std::uint8_t> sense;  // without its trailing zero bytes
    std::uint32_t bytesTransferred = 0;
    std::vector<std::uint8_t> received;  // the data-in bytes the device moved
    std::uint32_t durationUs = 0;
    std::optional<FailureKind> failure;
    std::string failureText;

    bool operator==(const Request&) const = default;
};

// The run ended: by a signal (0: none) and with an exit status (-1: not known).
struct End {
    int signal = 0;
    std::int32_t exitStatus = -1;

    bool operator==(const End&) const = default;
};

struct Entry {
    std::uint32_t tick = kNoTick;  // the main window's ticks dispatched when it happened
    std::uint32_t ms = 0;          // milliseconds since the recording started
    std::variant<Listing, Change, Open, Request, End> what;

    bool operator==(const Entry&) const = default;
};

struct Recording {
    Header header;
    std::vector<Entry> entries;  // the last one is the End

    bool operator==(const Recording&) const = default;
};

}  // namespace platform::record
