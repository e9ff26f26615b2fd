// SPDX-License-Identifier: Apache-2.0
// Recording files: the reader on any bytes, whole files (starting with the magic) or sessions
// (anything else, packed behind a good header so that the entries themselves are reached). A
// recording it accepts must read back the same once written again, and must replay without
// leaving itself when the calls it holds are made in order.
#include <zlib.h>

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/record/format.h"
#include "platform/record/replay_device_system.h"

using namespace platform::record;

namespace {

std::vector<std::uint8_t> Pack(const Header& header, std::span<const std::uint8_t> session) {
    auto file = encodeHead(header);
    uLongf size = compressBound(static_cast<uLong>(session.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, session.data(), static_cast<uLong>(session.size()), 1) !=
        Z_OK)
        __builtin_trap();
    file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return file;
}

void Replay(const Recording& recording) {
    ReplayDeviceSystem replay(recording);
    std::uint64_t tick = 0;
    replay.setTickSource([&tick] { return tick; });
    replay.setListener([](platform::DeviceEvent) {});
    std::vector<platform::DeviceHandle> handles;
    std::vector<std::uint8_t> buffer;
    for (const Entry& entry : recording.entries) {
        if (entry.tick != kNoTick) tick = std::max<std::uint64_t>(tick, entry.tick);
        if (const auto* change = std::get_if<Change>(&entry.what)) {
            if (!change->duringCall) replay.deliverWaitingChanges();
        } else if (const auto* listing = std::get_if<Listing>(&entry.what)) {
            auto set = replay.presentDiskInterfaces();
            if ((set != nullptr) != listing->obtained) __builtin_trap();
            for (std::size_t i = 0; set && set->exists(i); ++i)
                if (set->parentDeviceId(i) != listing->disks[i].parentDeviceId) __builtin_trap();
        } else if (const auto* open = std::get_if<Open>(&entry.what)) {
            handles.push_back(replay.open(open->path));
            if (handles.back().valid() != open->opened) __builtin_trap();
        } else if (const auto* request = std::get_if<Request>(&entry.what)) {
            // Image pieces are the tool's own; other requests are made as recorded.
            if (request->dataOut.form == Payload::Form::Image || request->transferLength > 1 << 20)
                return;
            platform::PassThroughRequest sent;
            sent.cdb = request->cdb;
            sent.cdbLength = request->cdbLength;
            sent.dataIn = request->dataIn;
            sent.dataTransferLength = request->transferLength;
            buffer.assign(request->transferLength, 0);
            if (request->dataOut.form == Payload::Form::Bytes)
                std::copy(request->dataOut.bytes.begin(), request->dataOut.bytes.end(),
                          buffer.begin());
            if (!request->dataIn && request->dataOut.form == Payload::Form::None &&
                request->transferLength != 0)
                return;  // data the tool would have sent; not known here
            sent.dataBuffer = buffer.data();
            bool completed = handles.at(request->connection).passThrough(sent);
            if (replay.divergence()) __builtin_trap();
            if (completed != request->completed || sent.scsiStatus != request->scsiStatus)
                __builtin_trap();
        }
    }
    if (!replay.finished() || replay.divergence()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    std::vector<std::uint8_t> file;
    if (size != 0 && data[0] == static_cast<std::uint8_t>(kMagic[0]))
        file.assign(input.begin(), input.end());
    else
        file = Pack(Header{}, input);
    auto read = parseRecording(file);
    auto* recording = std::get_if<Recording>(&read);
    if (recording == nullptr) {
        if (std::get<std::string>(read).find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    // Written again, it reads back the same.
    std::vector<std::uint8_t> session;
    for (const Entry& entry : recording->entries) encodeEntry(entry, session);
    auto again = parseRecording(Pack(recording->header, session));
    auto* back = std::get_if<Recording>(&again);
    if (back == nullptr || !(*back == *recording)) __builtin_trap();
    Replay(*recording);
    return 0;
}
