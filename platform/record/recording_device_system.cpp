#include "platform/record/recording_device_system.h"

#include <algorithm>

#include "platform/record/listed_disks.h"

namespace platform::record {

namespace {

// Calls of this thread under way on the device system beneath, and where the innermost one
// keeps the lines that say why it failed.
thread_local int tCallsUnderWay = 0;
thread_local std::string* tFailureText = nullptr;

struct CallUnderWay {
    explicit CallUnderWay(std::string* failureText = nullptr) : previous_(tFailureText) {
        ++tCallsUnderWay;
        tFailureText = failureText;
    }
    ~CallUnderWay() {
        --tCallsUnderWay;
        tFailureText = previous_;
    }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;

  private:
    std::string* previous_;
};

}  // namespace

void noteCallFailure(const std::string& line) {
    if (tFailureText == nullptr) return;
    if (!tFailureText->empty()) *tFailureText += '\n';
    *tFailureText += line;
}

class RecordingDeviceSystem::Connection final : public DeviceConnection {
  public:
    Connection(RecordingDeviceSystem& recorder, DeviceHandle real, std::string path,
               std::uint32_t number)
        : recorder_(recorder), real_(std::move(real)), path_(std::move(path)), number_(number) {}

    bool passThrough(PassThroughRequest& request) override {
        Request entry;
        entry.connection = number_;
        entry.cdb = request.cdb;
        entry.cdbLength = std::min<std::uint8_t>(request.cdbLength, 16);
        entry.dataIn = request.dataIn;
        entry.transferLength = request.dataTransferLength;
        entry.timeOutValue = request.timeOutValue;
        if (!request.dataIn && request.dataBuffer != nullptr)
            entry.dataOut = recorder_.settings_.images.describe(
                std::span(request.dataBuffer, request.dataTransferLength));

        const auto& sentCount = recorder_.settings_.sentCount;
        std::size_t before = sentCount ? sentCount(path_) : 0;
        auto start = std::chrono::steady_clock::now();
        bool completed;
        {
            CallUnderWay call(&entry.failureText);
            completed = real_.passThrough(request);
        }
        auto took = std::chrono::steady_clock::now() - start;
        entry.sent = !sentCount || sentCount(path_) != before;

        entry.completed = completed;
        entry.scsiStatus = request.scsiStatus;
        entry.hostStatus = request.hostStatus;
        entry.driverStatus = request.driverStatus;
        auto senseEnd = std::find_if(request.sense.rbegin(), request.sense.rend(),
                                     [](std::uint8_t b) { return b != 0; });
        entry.sense.assign(request.sense.begin(), senseEnd.base());
        entry.bytesTransferred = std::min(request.bytesTransferred, request.dataTransferLength);
        if (request.dataIn && request.dataBuffer != nullptr)
            entry.received.assign(request.dataBuffer, request.dataBuffer + entry.bytesTransferred);
        entry.durationUs = static_cast<std::uint32_t>(std::min<std::int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(took).count(), 0xFFFFFFFF));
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
    : real_(real), writer_(writer), settings_(std::move(settings)) {}

RecordingDeviceSystem::~RecordingDeviceSystem() {
    real_.setListener({});
}

void RecordingDeviceSystem::setTickSource(std::function<std::uint64_t()> ticks) {
    std::lock_guard lock(mutex_);
    lastTick_ = tickNow();
    ticks_ = std::move(ticks);
}

std::uint32_t RecordingDeviceSystem::tickNow() {
    if (!ticks_) return lastTick_;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ticks_(), kNoTick - 1));
}

void RecordingDeviceSystem::write(Entry entry) {
    std::lock_guard lock(mutex_);
    entry.tick = tickNow();
    entry.ms = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start_)
                                              .count());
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

bool RecordingDeviceSystem::finish(const End& end, std::string& error) {
    std::lock_guard lock(mutex_);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    return writer_.commit(end, tickNow(), static_cast<std::uint32_t>(ms.count()), error);
}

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

DeviceHandle RecordingDeviceSystem::open(const std::string& path) {
    Open entry;
    DeviceHandle real;
    {
        CallUnderWay call(&entry.failureText);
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
    real_.setListener([this, listener = std::move(listener)](DeviceEvent event) {
        write(Entry{0, 0, Change{event, tCallsUnderWay > 0}});
        listener(event);
    });
}

}  // namespace platform::record
