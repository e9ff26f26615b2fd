// SPDX-License-Identifier: Apache-2.0
// The recorder in front of a device system, and the replay that serves what it wrote: the same
// answers for the same calls, device changes where they came, and the first call that differs
// named.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/record/recording_device_system.h"
#include "platform/record/replay_device_system.h"
#include "platform/record/serial_mask.h"
#include "session_files.h"
#include "sim/simulated_device_system.h"

using namespace platform::record;
using platform::DeviceEvent;
using platform::PassThroughRequest;

namespace {

// The only disk node of the session; Target detaches this path when asked to leave.
constexpr const char* kDisk = "/dev/sg9";

// One image of 100 bytes, 1 to 100, as resource 7.
class OneImage final : public platform::ResourceProvider {
  public:
    // Fills the 100 bytes with 1 to 100, so a slice from offset 10 holds 11 onwards and any
    // changed byte shows.
    OneImage() { std::iota(bytes_.begin(), bytes_.end(), 1); }
    // Only resource id 7 is found; load returns all 100 bytes whatever handle it gets.
    std::optional<platform::ResourceHandle> find(int id) const override {
        if (id != 7) return std::nullopt;
        return platform::ResourceHandle{id};
    }
    std::optional<platform::ResourceData> load(platform::ResourceHandle) const override {
        return platform::ResourceData{bytes_.data(), bytes_.size()};
    }
    std::string loadString(int) const override { return {}; }
    // A view into the same array, so bytes copied from it equal the resource's bytes at that
    // offset.
    std::span<const std::uint8_t> slice(std::size_t from, std::size_t size) const {
        return std::span(bytes_).subspan(from, size);
    }

  private:
    std::array<std::uint8_t, 100> bytes_{};
};

// The simulated bus, reporting failures to a listener as the Linux backend does.
class ReportingBus final : public platform::DeviceSystem {
  public:
    // Listing, open and device events go to the simulated bus, but the failure listener is kept
    // here, so failures reach it only through report().
    explicit ReportingBus(sim::SimulatedDeviceSystem& bus) : bus_(bus) {}
    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override {
        return bus_.presentDiskInterfaces();
    }
    platform::DeviceHandle open(const std::string& path) override { return bus_.open(path); }
    void setListener(Listener listener) override { bus_.setListener(std::move(listener)); }
    void setFailureListener(FailureListener listener) override { failures_ = std::move(listener); }
    void report(const platform::DeviceFailure& failure) {
        if (failures_) failures_(failure);
    }

  private:
    sim::SimulatedDeviceSystem& bus_;
    FailureListener failures_;
};

// Answers data-in with bytes counting down from CDB byte 2; CDB byte 1 = 0x99 makes the disk
// leave the bus while it answers, and the bus report it gone.
class Target final : public sim::RequestTarget {
  public:
    Target(sim::SimulatedDeviceSystem& bus, ReportingBus& reporting)
        : bus_(bus), reporting_(reporting) {}
    // When byte 1 is 0x99 the request fails without setting its status, sense or byte count: the
    // disk is detached and a Gone failure reported first, so both the removal and the failure come
    // during the call.
    bool passThrough(PassThroughRequest& request) override {
        if (request.cdb[1] == 0x99) {
            bus_.detach(kDisk);
            reporting_.report(platform::DeviceFailure{kDisk, platform::FailureKind::Gone,
                                                      "/dev/sg9: the device is gone", request.cdb,
                                                      request.cdbLength, 0});
            return false;
        }
        // CDB byte 3 becomes the SCSI status, and any non-zero status sets sense byte 2 to 5.
        request.scsiStatus = request.cdb[3];
        if (request.scsiStatus != 0) request.sense[2] = 5;
        // For data-in, byte i is CDB byte 2 minus i, so with byte 2 at 0x40 and eight bytes the
        // answer runs 64, 63, down to 57; every completed request reports its whole length as
        // moved.
        for (std::uint32_t i = 0; request.dataIn && i < request.dataTransferLength; ++i)
            request.dataBuffer[i] = static_cast<std::uint8_t>(request.cdb[2] - i);
        request.bytesTransferred = request.dataTransferLength;
        return true;
    }

  private:
    sim::SimulatedDeviceSystem& bus_;
    ReportingBus& reporting_;
};

// Builds a request with cdbLength 16 whose CDB begins FF, the opcode, 0x40 and the wanted status;
// other fields keep their defaults.
PassThroughRequest Make(std::uint8_t op, std::uint8_t dataIn, std::uint8_t* buffer,
                        std::uint32_t length, std::uint8_t status = 0) {
    PassThroughRequest request;
    request.cdb = {0xFF, op, 0x40, status};
    request.cdbLength = 16;
    request.dataIn = dataIn;
    request.dataBuffer = buffer;
    request.dataTransferLength = length;
    return request;
}

// What a run's calls saw: each answer in order, and the events with the call count at which
// they came.
struct Seen {
    std::vector<std::string> answers;
    // Pairs each event with how many answers had been seen when it arrived, so record and replay
    // are compared on where each change came, not only on which.
    std::vector<std::pair<DeviceEvent, std::size_t>> events;
};

// One line per call outcome, e.g. the read in Session gives "done status=0 sense2=0 moved=8 64 63
// 62 61 60 59 58 57"; data bytes are listed only for data-in requests.
std::string Answer(bool completed, const PassThroughRequest& request) {
    std::string text = completed ? "done" : "failed";
    text += " status=" + std::to_string(request.scsiStatus) +
            " sense2=" + std::to_string(request.sense[2]) +
            " moved=" + std::to_string(request.bytesTransferred);
    for (std::uint32_t i = 0; request.dataIn && i < request.bytesTransferred; ++i)
        text += " " + std::to_string(request.dataBuffer[i]);
    return text;
}

// The session of the tests: a listing, an open, a read, an image piece, other bytes, a check
// condition, a request during which the disk leaves; then, at tick 3, it comes back.
void Session(platform::DeviceSystem& devices, const OneImage& image, std::uint64_t& tick,
             Seen& seen, const std::function<void()>& wait) {
    // The listener captures `seen` by reference, so it must outlive every call that can deliver an
    // event.
    devices.setListener([&](DeviceEvent event) {
        seen.events.push_back({event, seen.answers.size()});
    });
    tick = 1;
    auto set = devices.presentDiskInterfaces();
    // The first answer names the first disk's path and parent ID, or "-" when it has none.
    seen.answers.push_back(set && set->exists(0)
                               ? *set->interfacePath(0) + " " + set->parentDeviceId(0).value_or("-")
                               : "no set");
    auto handle = devices.open(kDisk);
    seen.answers.push_back(handle.valid() ? "opened" : "not opened");
    std::uint8_t in[8] = {};
    auto read = Make(0x10, 1, in, sizeof in);
    seen.answers.push_back(Answer(handle.passThrough(read), read));
    // The piece is copied out of the image so the recorder, told about resource 7, can name it as
    // offset 10 and length 20 rather than hold its bytes.
    std::vector<std::uint8_t> piece(image.slice(10, 20).begin(), image.slice(10, 20).end());
    auto write = Make(0x20, 0, piece.data(), static_cast<std::uint32_t>(piece.size()));
    seen.answers.push_back(Answer(handle.passThrough(write), write));
    std::uint8_t other[3] = {0xAA, 0xBB, 0xCC};
    auto bytes = Make(0x21, 0, other, sizeof other);
    seen.answers.push_back(Answer(handle.passThrough(bytes), bytes));
    // No data and status 2 in CDB byte 3, so Target answers a check condition with sense byte 2 at
    // 5.
    auto refused = Make(0x22, 0, nullptr, 0, 2);
    seen.answers.push_back(Answer(handle.passThrough(refused), refused));
    // The tick moves to 2 before the request that makes the disk leave, so the removal is stamped
    // with tick 2.
    tick = 2;
    auto leave = Make(0x99, 0, nullptr, 0);
    seen.answers.push_back(Answer(handle.passThrough(leave), leave));
    handle.close();
    // The wait callbacks are where the disk can come back: the first finds tick 2 and does
    // nothing, the second at tick 3 brings it back before the final listing.
    wait();  // tick 2: nothing yet
    tick = 3;
    wait();  // the disk is back
    auto again = devices.presentDiskInterfaces();
    seen.answers.push_back(again ? std::to_string(again->exists(0)) : "no set");
}

// Runs Session through a RecordingDeviceSystem in front of a simulated bus holding one disk,
// writes the recording to a temporary file and returns what the reader makes of it; `seen` gets
// the answers the recorder passed back.
Recording Recorded(const OneImage& image, Seen& seen, bool maskSerials = false) {
    sim::SimulatedDeviceSystem bus;
    ReportingBus reporting(bus);
    auto target = std::make_shared<Target>(bus, reporting);
    // The same disk entry serves the first attach and the reattach at tick 3, sharing one Target.
    auto entry = [&] {
        sim::DiskEntry disk;
        disk.path = kDisk;
        disk.parentDeviceId = "USB\\VID_6E39&PID_7C15\\QP2612000009";
        disk.target = target;
        return disk;
    };
    bus.attach(entry(), false);
    record_test::TempFolder folder;
    std::string path = folder.file("session.rec");
    std::string error;
    auto writer = RecordingWriter::create(path, Header{}, error);
    EXPECT_TRUE(writer) << error;
    // Image data from resource 7 is recorded by reference; maskSerials decides whether parent IDs
    // are written masked.
    RecordingDeviceSystem::Settings settings{ImagePayloads(image, {7}), maskSerials, {}};
    RecordingDeviceSystem recorder(reporting, *writer, std::move(settings));
    std::vector<std::string> passedOn;
    // The recorder must pass on the one failure the bus reported, as checked after finish.
    recorder.setFailureListener(
        [&](const platform::DeviceFailure& failure) { passedOn.push_back(failure.text); });
    std::uint64_t tick = 0;
    recorder.setTickSource([&tick] { return tick; });
    Session(recorder, image, tick, seen, [&] {
        // Reattaches only at tick 3 and only while the disk is absent, so the arrival happens
        // once, between calls.
        if (tick == 3 && !bus.attached(kDisk)) bus.attach(entry());
    });
    // finish writes the End entry and must succeed before the file can be read back.
    EXPECT_TRUE(recorder.finish(End{0, 0}, error)) << error;
    EXPECT_EQ(passedOn, (std::vector<std::string>{"/dev/sg9: the device is gone"}));
    auto read = readRecordingFile(path);
    if (auto* problem = std::get_if<std::string>(&read)) ADD_FAILURE() << *problem;
    return std::get<Recording>(read);
}

template <typename Kind>
std::vector<Kind> All(const Recording& recording) {
    std::vector<Kind> found;
    for (const auto& entry : recording.entries)
        if (const auto* kind = std::get_if<Kind>(&entry.what)) found.push_back(*kind);
    return found;
}

}  // namespace

TEST(Replay, ServesTheRecordedAnswersInOrderAndEachChangeWhereItCame) {
    OneImage image;
    Seen recorded;
    Recording recording = Recorded(image, recorded);

    // The image piece is named, not held; other data is held.
    auto requests = All<Request>(recording);
    // Five requests: the read, the image piece, the other bytes, the check condition and the one
    // during which the disk leaves.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].dataOut.form, Payload::Form::Image);
    EXPECT_EQ(requests[1].dataOut.resourceId, 7u);
    EXPECT_EQ(requests[1].dataOut.offset, 10u);
    EXPECT_EQ(requests[1].dataOut.length, 20u);
    EXPECT_EQ(requests[2].dataOut.form, Payload::Form::Bytes);
    EXPECT_EQ(requests[2].dataOut.bytes, (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
    auto changes = All<Change>(recording);
    ASSERT_EQ(changes.size(), 2u);
    // The removal came inside the leaving request's call; the arrival came between calls, in a
    // wait.
    EXPECT_TRUE(changes[0].duringCall);
    EXPECT_FALSE(changes[1].duringCall);

    ReplayDeviceSystem replay(recording);
    std::uint64_t tick = 0;
    replay.setTickSource([&tick] { return tick; });
    Seen replayed;
    std::vector<std::string> failures;
    // Each failure is logged with how many answers existed then; "after answer 6" places it during
    // the seventh call, the request on which the disk leaves, as in the recording.
    replay.setFailureListener([&](const platform::DeviceFailure& failure) {
        failures.push_back(failure.node + " " + platform::FailureKindName(failure.kind) + " " +
                           failure.text + " after answer " +
                           std::to_string(replayed.answers.size()));
    });
    std::vector<std::uint64_t> deliveredAt;
    Session(replay, image, tick, replayed, [&] {
        // deliverWaitingChanges hands over changes whose tick has come; only the wait at tick 3
        // finds one, matching where the arrival was recorded.
        if (replay.deliverWaitingChanges()) deliveredAt.push_back(tick);
    });
    EXPECT_FALSE(replay.divergence()) << *replay.divergence();
    EXPECT_EQ(replayed.answers, recorded.answers);
    EXPECT_EQ(replayed.events, recorded.events);
    EXPECT_EQ(deliveredAt, (std::vector<std::uint64_t>{3}));
    // What the device system said about the failed request, it says again at that request.
    EXPECT_EQ(
        failures,
        (std::vector<std::string>{"/dev/sg9 gone /dev/sg9: the device is gone after answer 6"}));
    EXPECT_TRUE(replay.finished());
}

TEST(Replay, TheFirstCallThatDiffersStopsTheReplayAndIsNamedWithBothRequests) {
    OneImage image;
    Seen seen;
    const Recording recording = Recorded(image, seen);
    std::uint8_t in[8] = {};
    std::vector<std::uint8_t> piece(image.slice(10, 20).begin(), image.slice(10, 20).end());
    // One byte of the piece is changed so the data-out no longer matches the recorded resource
    // slice.
    piece[5] ^= 1;

    struct Case {
        const char* what;
        std::function<void(platform::DeviceSystem&)> calls;
        std::string divergence;
    };
    // The twelve zero bytes printed for CDB bytes 4 to 15, since Make fills only the first four of
    // the 16.
    const std::string z = " 00 00 00 00 00 00 00 00 00 00 00 00";
    // Requests are numbered from 1 among requests only, so the image write is request 2; for
    // differing data only "with other data" is said, without the bytes.
    const std::vector<Case> cases = {
        {"another CDB",
         [&](platform::DeviceSystem& devices) {
             devices.presentDiskInterfaces();
             auto handle = devices.open(kDisk);
             auto read = Make(0x11, 1, in, sizeof in);
             handle.passThrough(read);
         },
         "request 1 differs from the recording: the tool sent FF 11 40 00" + z +
             " dir=in len=8; the recording holds FF 10 40 00" + z + " dir=in len=8"},
        {"another length",
         [&](platform::DeviceSystem& devices) {
             devices.presentDiskInterfaces();
             auto handle = devices.open(kDisk);
             auto read = Make(0x10, 1, in, 4);
             handle.passThrough(read);
         },
         "request 1 differs from the recording: the tool sent FF 10 40 00" + z +
             " dir=in len=4; the recording holds FF 10 40 00" + z + " dir=in len=8"},
        {"other image data",
         [&](platform::DeviceSystem& devices) {
             devices.presentDiskInterfaces();
             auto handle = devices.open(kDisk);
             auto read = Make(0x10, 1, in, sizeof in);
             handle.passThrough(read);
             auto write = Make(0x20, 0, piece.data(), static_cast<std::uint32_t>(piece.size()));
             handle.passThrough(write);
         },
         "request 2 differs from the recording: the tool sent FF 20 40 00" + z +
             " dir=out len=20 with other data"},
        {"another node",
         [&](platform::DeviceSystem& devices) {
             devices.presentDiskInterfaces();
             devices.open("/dev/sg8");
         },
         "the tool opened /dev/sg8 where the recording opens /dev/sg9"},
        {"a listing in place of a request",
         [&](platform::DeviceSystem& devices) {
             devices.presentDiskInterfaces();
             auto handle = devices.open(kDisk);
             devices.presentDiskInterfaces();
         },
         "the tool made a listing of the disks where the recording holds request 1: FF 10 40 00" +
             z + " dir=in len=8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replays the same recording afresh, with calls that match it up to one that
        // does not.
        ReplayDeviceSystem replay(recording);
        c.calls(replay);
        ASSERT_TRUE(replay.divergence());
        EXPECT_EQ(replay.divergence()->rfind(c.divergence, 0), 0u) << *replay.divergence();
        // Nothing more is served.
        EXPECT_EQ(replay.presentDiskInterfaces(), nullptr);
        EXPECT_FALSE(replay.open(kDisk).valid());
    }
}

TEST(Replay, MaskedSerialsKeepTheirLengthTheOtaPrefixAndTheirDifference) {
    SerialMask mask;
    // Each new serial gets the next number, zero-padded to the serial's own length, and a serial
    // seen before gets its earlier mask, so the first one maps to 000000000001 both times.
    EXPECT_EQ(mask.maskParentId("USB\\VID_6E39&PID_7C15\\QP2612000009"),
              "USB\\VID_6E39&PID_7C15\\000000000001");
    // The leading 00000000EF32 is kept and only the last four characters become the second number,
    // 0002.
    EXPECT_EQ(mask.maskParentId("USB\\VID_6E39&PID_7C16\\00000000EF32QP09"),
              "USB\\VID_6E39&PID_7C16\\00000000EF320002");
    EXPECT_EQ(mask.maskParentId("USB\\VID_6E39&PID_7C15\\QP2612000009"),
              "USB\\VID_6E39&PID_7C15\\000000000001");
    // A one-character serial becomes the third number, "3"; text with no serial is returned
    // unchanged, and maskText gives a serial inside free text the same mask.
    EXPECT_EQ(mask.maskParentId("USB\\VID_6E39&PID_7C15\\X"), "USB\\VID_6E39&PID_7C15\\3");
    EXPECT_EQ(mask.maskParentId("no serial"), "no serial");
    EXPECT_EQ(mask.maskText("QP2612000009 is gone"), "000000000001 is gone");

    // What the recorder writes holds the stand-in.
    OneImage image;
    Seen seen;
    Recording recording = Recorded(image, seen, true);
    // With masking on, the first listing the recorder wrote holds the masked parent ID instead of
    // the one the simulated disk reports.
    auto listings = All<Listing>(recording);
    ASSERT_FALSE(listings.empty());
    EXPECT_EQ(listings[0].disks.at(0).parentDeviceId, "USB\\VID_6E39&PID_7C15\\000000000001");
}
