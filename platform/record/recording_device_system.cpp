// SPDX-License-Identifier: Apache-2.0
#include "platform/record/recording_device_system.h"

#include <algorithm>
#include <cstdio>

#include "platform/record/listed_disks.h"

namespace platform::record {

namespace {

// Where the call under way keeps the failure reported while it is made.
struct FailureSlot {
    // Both point into the entry being built, so a failure reported during the call lands in that
    // entry.
    std::optional<FailureKind>* kind;
    std::string* text;
};

// Calls of this thread under way on the device system beneath, and the innermost one's slot.
thread_local int tCallsUnderWay = 0;
// Null while no call with a slot is under way; failures reported then are kept in no entry.
thread_local FailureSlot* tFailureSlot = nullptr;

// Marks a call to the device system beneath for its scope and makes `slot` the current one. The
// previous slot is restored on exit, so nested calls each keep their own.
class CallUnderWay {
  public:
    explicit CallUnderWay(FailureSlot* slot = nullptr) : previous_(tFailureSlot) {
        ++tCallsUnderWay;
        tFailureSlot = slot;
    }
    ~CallUnderWay() {
        --tCallsUnderWay;
        tFailureSlot = previous_;
    }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;

  private:
    FailureSlot* previous_;
};

// The kind is overwritten by each failure and the texts are appended. A call that reports two
// failures keeps the last kind and both lines joined by a newline, which replay splits again.
void Keep(const DeviceFailure& failure) {
    if (tFailureSlot == nullptr) return;
    *tFailureSlot->kind = failure.kind;
    // A call that failed more than once keeps each line.
    if (!tFailureSlot->text->empty()) *tFailureSlot->text += '\n';
    *tFailureSlot->text += failure.text;
}

}  // namespace

class RecordingDeviceSystem::Connection final : public DeviceConnection {
  public:
    Connection(RecordingDeviceSystem& recorder, DeviceHandle real, std::string path,
               std::uint32_t number)
        : recorder_(recorder), real_(std::move(real)), path_(std::move(path)), number_(number) {}

    bool passThrough(PassThroughRequest& request) override {
        Request entry;
        entry.connection = number_;
        entry.cdb = request.cdb;
        // Clamped to 16, the size of the recorded cdb array.
        entry.cdbLength = std::min<std::uint8_t>(request.cdbLength, 16);
        entry.dataIn = request.dataIn;
        entry.transferLength = request.dataTransferLength;
        entry.timeOutValue = request.timeOutValue;
        // Only data-out with a buffer is described here; data-in is recorded after the call from
        // what came back.
        if (!request.dataIn && request.dataBuffer != nullptr)
            entry.dataOut = recorder_.settings_.images.describe(
                std::span(request.dataBuffer, request.dataTransferLength));

        const auto& sentCount = recorder_.settings_.sentCount;
        std::size_t before = sentCount ? sentCount(path_) : 0;
        auto start = std::chrono::steady_clock::now();
        bool completed;
        {
            FailureSlot slot{&entry.failure, &entry.failureText};
            CallUnderWay call(&slot);
            completed = real_.passThrough(request);
        }
        auto took = std::chrono::steady_clock::now() - start;
        // An unchanged count means the device system refused the request without sending it; with
        // no counter, the request is taken as sent.
        entry.sent = !sentCount || sentCount(path_) != before;

        entry.completed = completed;
        entry.failedAs = request.failure;
        entry.scsiStatus = request.scsiStatus;
        entry.hostStatus = request.hostStatus;
        entry.driverStatus = request.driverStatus;
        // Trailing zero bytes of sense are dropped, so 70 00 05 00 00 records as 70 00 05; replay
        // zero-fills the rest.
        auto senseEnd = std::find_if(request.sense.rbegin(), request.sense.rend(),
                                     [](std::uint8_t b) { return b != 0; });
        entry.sense.assign(request.sense.begin(), senseEnd.base());
        // Clamped to the transfer length, so copying the received bytes never reads past the
        // buffer.
        entry.bytesTransferred = std::min(request.bytesTransferred, request.dataTransferLength);
        if (request.dataIn && request.dataBuffer != nullptr)
            entry.received.assign(request.dataBuffer, request.dataBuffer + entry.bytesTransferred);
        // Capped at 0xFFFFFFFF microseconds, about 71 minutes, to fit 32 bits.
        entry.durationUs = static_cast<std::uint32_t>(std::min<std::int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(took).count(), 0xFFFFFFFF));
        // Tick and time are left 0 here; write() stamps them.
        recorder_.write(Entry{0, 0, std::move(entry)});
        return completed;
    }

  private:
    RecordingDeviceSystem& recorder_;
    DeviceHandle real_;
    std::string path_;
    std::uint32_t number_;
};

RecordingDeviceSystem::RecordingDeviceSystem(DeviceSystem& real, RecordingWriter& writer,
                                             Settings settings)
    : real_(real), writer_(writer), settings_(std::move(settings)) {
    // Each failure from the device system beneath is first kept in the current call's entry and
    // then passed on. The listener is copied under the lock and called outside it.
    real_.setFailureListener([this](const DeviceFailure& failure) {
        Keep(failure);
        FailureListener listener;
        {
            std::lock_guard lock(mutex_);
            listener = failureListener_;
        }
        if (listener)
            listener(failure);
        else
            std::fprintf(stderr, "%s\n", failure.text.c_str());
    });
}

// Clears both callbacks on the device system beneath, since they capture this object.
RecordingDeviceSystem::~RecordingDeviceSystem() {
    real_.setListener({});
    real_.setFailureListener(nullptr);
}

void RecordingDeviceSystem::setFailureListener(FailureListener listener) {
    std::lock_guard lock(mutex_);
    failureListener_ = std::move(listener);
}

// Takes the current tick from the old source before the swap. With no new source, later entries
// keep that last tick.
void RecordingDeviceSystem::setTickSource(std::function<std::uint64_t()> ticks) {
    std::lock_guard lock(mutex_);
    lastTick_ = tickNow();
    ticks_ = std::move(ticks);
}

// Callers hold mutex_. A source's tick is capped at kNoTick - 1, so a real tick is never read as
// kNoTick, which stands for no tick.
std::uint32_t RecordingDeviceSystem::tickNow() {
    if (!ticks_) return lastTick_;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ticks_(), kNoTick - 1));
}

// The mutex is recursive because open() already holds it when it calls here.
void RecordingDeviceSystem::write(Entry entry) {
    std::lock_guard lock(mutex_);
    entry.tick = tickNow();
    entry.ms = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start_)
                                              .count());
    // Masking changes only the parent device ids of listings and the failure texts of opens and
    // requests; other fields are written as they are.
    if (settings_.maskSerials) {
        if (auto* listing = std::get_if<Listing>(&entry.what)) {
            for (ListedDisk& disk : listing->disks)
                if (disk.parentDeviceId)
                    disk.parentDeviceId = mask_.maskParentId(*disk.parentDeviceId);
        } else if (auto* open = std::get_if<Open>(&entry.what)) {
            open->failureText = mask_.maskText(open->failureText);
        } else if (auto* request = std::get_if<Request>(&entry.what)) {
            request->failureText = mask_.maskText(request->failureText);
        }
    }
    writer_.write(entry);
}

// Stamps End with the current tick and elapsed time; the writer then ends the file and puts it in
// place.
bool RecordingDeviceSystem::finish(const End& end, std::string& error) {
    std::lock_guard lock(mutex_);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    return writer_.commit(end, tickNow(), static_cast<std::uint32_t>(ms.count()), error);
}

// Failures during the listing are kept in no entry because the call has no slot. Device changes
// raised on this thread during the listing are still marked as during a call. The tool gets a set
// served from the recorded listing, so it sees exactly what was written.
std::unique_ptr<DiskInterfaceSet> RecordingDeviceSystem::presentDiskInterfaces() {
    std::unique_ptr<DiskInterfaceSet> real;
    {
        CallUnderWay call;
        real = real_.presentDiskInterfaces();
    }
    Listing listing = readListing(real.get());
    auto served = setOf(listing);
    write(Entry{0, 0, std::move(listing)});
    return served;
}

// Each open, failed ones included, takes the next number under the same lock that writes its
// entry. Numbers therefore follow the order of Open entries in the file. Replay counts opens the
// same way, and requests name their open by that number.
DeviceHandle RecordingDeviceSystem::open(const std::string& path) {
    Open entry;
    DeviceHandle real;
    {
        FailureSlot slot{&entry.failure, &entry.failureText};
        CallUnderWay call(&slot);
        real = real_.open(path);
    }
    entry.path = path;
    entry.opened = real.valid();
    std::uint32_t number;
    {
        std::lock_guard lock(mutex_);
        number = opens_++;
        write(Entry{0, 0, std::move(entry)});
    }
    if (!real.valid()) return {};
    return DeviceHandle(std::make_unique<Connection>(*this, std::move(real), path, number));
}

void RecordingDeviceSystem::setListener(Listener listener) {
    if (!listener) {
        real_.setListener({});
        return;
    }
    // A change raised on this thread while a call beneath is under way is recorded as during that
    // call; replay delivers such changes right after the call.
    real_.setListener([this, listener = std::move(listener)](DeviceEvent event) {
        write(Entry{0, 0, Change{event, tCallsUnderWay > 0}});
        listener(event);
    });
}

}  // namespace platform::record
