// SPDX-License-Identifier: Apache-2.0
#include "platform/record/replay_device_system.h"

#include <algorithm>
#include <cstdio>

#include "platform/record/image_payloads.h"
#include "platform/record/listed_disks.h"

namespace platform::record {

namespace {

// Writes uppercase hex bytes separated by single spaces, so {0x12, 0x00} gives "12 00". The buffer
// holds a space, two digits and the terminator.
std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", b);
        text += byte;
    }
    return text;
}

std::string DescribeRecorded(const Request& request) {
    return describeRequest(request.cdb, request.cdbLength, request.dataIn, request.transferLength);
}

}  // namespace

// Used on both sides of the comparison, so two requests differ here exactly when their cdb bytes,
// direction or transfer length differ. A 6-byte cdb 12 00 00 00 24 00 that reads 36 bytes gives
// "12 00 00 00 24 00 dir=in len=36".
std::string describeRequest(const std::array<std::uint8_t, 16>& cdb, std::uint8_t cdbLength,
                            std::uint8_t dataIn, std::uint32_t transferLength) {
    return Hex(std::span(cdb.data(), std::min<std::size_t>(cdbLength, cdb.size()))) +
           (dataIn ? " dir=in" : " dir=out") + " len=" + std::to_string(transferLength);
}

class ReplayDeviceSystem::Connection final : public DeviceConnection {
  public:
    Connection(ReplayDeviceSystem& replay, std::uint32_t number)
        : replay_(replay), number_(number) {}
    bool passThrough(PassThroughRequest& request) override {
        return replay_.serve(number_, request);
    }

  private:
    ReplayDeviceSystem& replay_;
    std::uint32_t number_;
};

// The appended End lets end() read the last entry without a check.
ReplayDeviceSystem::ReplayDeviceSystem(Recording recording) : recording_(std::move(recording)) {
    // A recording always ends with its End; one made by hand without it gets one.
    if (recording_.entries.empty() || !std::holds_alternative<End>(recording_.entries.back().what))
        recording_.entries.push_back(Entry{0, 0, End{}});
}

ReplayDeviceSystem::~ReplayDeviceSystem() = default;

const End& ReplayDeviceSystem::end() const {
    return std::get<End>(recording_.entries.back().what);
}

// Only the first divergence is kept; once one is set, every later call is refused.
void ReplayDeviceSystem::diverge(const std::string& reason) {
    if (!divergence_) divergence_ = reason;
}

// Names what the recording expects next, for divergence messages. Changes made during a call are
// skipped, and a change between calls is named with its tick.
std::string ReplayDeviceSystem::describeNext() const {
    std::size_t at = next_;
    while (at < recording_.entries.size()) {
        const auto& what = recording_.entries[at].what;
        if (const auto* change = std::get_if<Change>(&what)) {
            if (!change->duringCall)
                return std::string("a device ") +
                       (change->event == DeviceEvent::Arrival ? "arrival" : "removal") +
                       " at tick " + std::to_string(recording_.entries[at].tick);
            ++at;
            continue;
        }
        if (std::holds_alternative<Listing>(what)) return "a listing of the disks";
        if (const auto* open = std::get_if<Open>(&what)) return "an open of " + open->path;
        if (const auto* request = std::get_if<Request>(&what))
            return "request " + std::to_string(requests_ + 1) + ": " + DescribeRecorded(*request);
        return "its end";
    }
    return "its end";
}

// Looks past the changes marked as during a call to the entry of the call itself; any other kind
// there is a divergence. It does not move next_. deliverChangesDuringCall() does that once the
// call has been checked, so a call refused here leaves the position as it was.
template <typename Kind>
const Kind* ReplayDeviceSystem::expect(const std::string& call) {
    if (divergence_) return nullptr;
    std::size_t at = next_;
    // Device changes that came while the recorded run made this call.
    while (at < recording_.entries.size()) {
        const auto* change = std::get_if<Change>(&recording_.entries[at].what);
        if (change == nullptr || !change->duringCall) break;
        ++at;
    }
    const Kind* entry =
        at < recording_.entries.size() ? std::get_if<Kind>(&recording_.entries[at].what) : nullptr;
    if (entry == nullptr) {
        diverge("the tool made " + call + " where the recording holds " + describeNext());
        return nullptr;
    }
    return entry;
}

// Consumes the changes before the call's entry and the entry itself, then hands the changes to the
// listener. A listener that makes calls of its own therefore finds the position already past this
// call.
void ReplayDeviceSystem::deliverChangesDuringCall() {
    // expect() checked that the call's entry follows these changes.
    std::vector<DeviceEvent> events;
    while (next_ < recording_.entries.size()) {
        const auto* change = std::get_if<Change>(&recording_.entries[next_].what);
        if (change == nullptr || !change->duringCall) break;
        events.push_back(change->event);
        ++next_;
    }
    ++next_;  // the call's own entry
    for (DeviceEvent event : events)
        if (listener_) listener_(event);
}

// Delivers changes that came between calls once the tick source has reached their tick; a change
// stamped kNoTick goes at once, and without a source the time is 0. A change at tick 5 waits while
// the source gives 3 and goes when it gives 5. Returns whether any went out.
bool ReplayDeviceSystem::deliverWaitingChanges() {
    if (divergence_) return false;
    std::uint64_t now = ticks_ ? ticks_() : 0;
    bool delivered = false;
    while (next_ < recording_.entries.size()) {
        const Entry& entry = recording_.entries[next_];
        const auto* change = std::get_if<Change>(&entry.what);
        if (change == nullptr || change->duringCall) break;
        if (entry.tick != kNoTick && entry.tick > now) break;
        ++next_;
        delivered = true;
        if (listener_) listener_(change->event);
    }
    return delivered;
}

// A listing recorded from a null set gives null here too.
std::unique_ptr<DiskInterfaceSet> ReplayDeviceSystem::presentDiskInterfaces() {
    const Listing* listing = expect<Listing>("a listing of the disks");
    if (listing == nullptr) return nullptr;
    auto set = setOf(*listing);
    deliverChangesDuringCall();
    return set;
}

DeviceHandle ReplayDeviceSystem::open(const std::string& path) {
    const Open* open = expect<Open>("an open of " + path);
    if (open == nullptr) return {};
    if (open->path != path) {
        diverge("the tool opened " + path + " where the recording opens " + open->path);
        return {};
    }
    // Numbers each open, refused ones included, in the order the recorder numbered them;
    // openPaths_ maps the number back to its path for failures.
    std::uint32_t number = opens_++;
    openPaths_.push_back(path);
    bool opened = open->opened;
    // A failure is reported when the recording holds a kind or a text; one without a kind counts
    // as Other.
    if (open->failure || !open->failureText.empty()) {
        DeviceFailure failure;
        failure.node = path;
        failure.kind = open->failure.value_or(FailureKind::Other);
        reportFailure(std::move(failure), open->failureText);
    }
    deliverChangesDuringCall();
    if (!opened) return {};
    return DeviceHandle(std::make_unique<Connection>(*this, number));
}

// Splits the text kept at recording back into one failure per line. "a\nb" gives two calls, with
// "a" and "b"; an empty text gives one call with an empty text.
void ReplayDeviceSystem::reportFailure(DeviceFailure failure, const std::string& lines) {
    if (!failureListener_) return;
    // One failure for each line the call reported.
    std::size_t start = 0;
    for (;;) {
        auto end = lines.find('\n', start);
        failure.text = lines.substr(start, end - start);
        failureListener_(failure);
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

// Checks the request against the recorded one in order: cdb, direction and length, then the open
// it was sent on, then its data-out. Only a match is answered from the recording and counted.
bool ReplayDeviceSystem::serve(std::uint32_t connection, PassThroughRequest& request) {
    std::string sent =
        describeRequest(request.cdb, request.cdbLength, request.dataIn, request.dataTransferLength);
    const Request* recorded =
        expect<Request>("request " + std::to_string(requests_ + 1) + ": " + sent);
    if (recorded == nullptr) return false;
    std::span<const std::uint8_t> dataOut;
    if (!request.dataIn && request.dataBuffer != nullptr)
        dataOut = std::span(request.dataBuffer, request.dataTransferLength);
    std::string where = "request " + std::to_string(requests_ + 1) + " differs from the recording";
    if (DescribeRecorded(*recorded) != sent) {
        diverge(where + ": the tool sent " + sent + "; the recording holds " +
                DescribeRecorded(*recorded));
        return false;
    }
    if (recorded->connection != connection) {
        diverge(where + ": the tool sent " + sent + " on another open than the recording");
        return false;
    }
    // The message gives both CRC-32 values; for a Bytes or empty payload, the recording's value is
    // computed from its bytes.
    if (!payloadMatches(recorded->dataOut, dataOut)) {
        char crcs[64];
        std::uint32_t wanted = recorded->dataOut.form == Payload::Form::Image
                                   ? recorded->dataOut.crc
                                   : crc32Of(recorded->dataOut.bytes);
        std::snprintf(crcs, sizeof crcs, "CRC-32 %08X; the recording's: %08X", crc32Of(dataOut),
                      wanted);
        diverge(where + ": the tool sent " + sent + " with other data (" + crcs + ")");
        return false;
    }
    ++requests_;
    request.scsiStatus = recorded->scsiStatus;
    request.hostStatus = recorded->hostStatus;
    request.driverStatus = recorded->driverStatus;
    // Sense was recorded without its trailing zeros, so the buffer is cleared before it is copied
    // back.
    request.sense.fill(0);
    std::copy_n(recorded->sense.begin(), std::min(recorded->sense.size(), request.sense.size()),
                request.sense.begin());
    request.bytesTransferred = recorded->bytesTransferred;
    request.failure = recorded->failedAs;
    // Received bytes go back into the buffer, no more than it holds.
    if (request.dataIn && request.dataBuffer != nullptr)
        std::copy_n(recorded->received.begin(),
                    std::min<std::size_t>(recorded->received.size(), request.dataTransferLength),
                    request.dataBuffer);
    bool completed = recorded->completed;
    // The listener hears only of requests that reached the device in the recorded run.
    if (recorded->sent && requestListener_) requestListener_(request);
    if (recorded->failure || !recorded->failureText.empty()) {
        DeviceFailure failure;
        failure.node = openPaths_.at(connection);
        failure.kind = recorded->failure.value_or(FailureKind::Other);
        failure.cdb = request.cdb;
        failure.cdbLength = request.cdbLength;
        failure.dataLength = request.dataTransferLength;
        reportFailure(std::move(failure), recorded->failureText);
    }
    // Changes made during the call are delivered after the answer has been filled in.
    deliverChangesDuringCall();
    return completed;
}

}  // namespace platform::record
