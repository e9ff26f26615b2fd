// SPDX-License-Identifier: Apache-2.0
// The recording file: what goes in comes out, and a file that is not a whole recording of
// this tool's family is refused with one line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/record/byte_io.h"
#include "session_files.h"

using namespace platform::record;

namespace {

// Builds a recording that holds every kind of entry the format knows, with optional fields both
// set and empty, so a round trip reaches each branch of the encoder and reader: three listings, a
// failing and a succeeding open, three requests, two changes and an end.
Recording Sample() {
    Recording recording;
    recording.header.toolVersion = "9.8.7";
    recording.header.kernel = "Linux 6.1.0 #1 SMP x86_64";
    recording.header.tickMs = 25;
    recording.header.update = true;
    recording.header.serialsMasked = true;

    // The second disk has every optional field empty and its flag false, so the reader must keep
    // an absent string apart from an empty one.
    Listing listing{true, {}};
    listing.disks.push_back(
        {"/dev/sg7", "USBSTOR\\Disk", true, "USB\\VID_6E39&PID_7C15\\000000000001", "1-2"});
    listing.disks.push_back({std::nullopt, std::nullopt, false, std::nullopt, std::nullopt});
    recording.entries.push_back({0, 3, listing});
    recording.entries.push_back({0, 4, Listing{false, {}}});
    recording.entries.push_back({2, 40,
                                 Open{"/dev/sg7", false, platform::FailureKind::Busy,
                                      "/dev/sg7 is held by another program"}});
    recording.entries.push_back({2, 41, Open{"/dev/sg7", true, std::nullopt, ""}});

    Request in;
    in.connection = 1;
    // Only three CDB bytes are given while cdbLength says 16, and transferLength is 64 while only
    // three bytes came back; the round trip must keep such short transfers as they were.
    in.cdb = {0xFF, 0x62, 0x23};
    in.cdbLength = 16;
    in.dataIn = 1;
    in.transferLength = 64;
    in.timeOutValue = 30;
    in.completed = true;
    in.bytesTransferred = 3;
    in.received = {1, 2, 3};
    in.durationUs = 1234;
    recording.entries.push_back({3, 42, in});

    // Starts from the data-in request and clears its received bytes, then names the sent data as a
    // slice of image resource 162 with its offset, length and CRC instead of holding the bytes,
    // together with a failed status and sense data.
    Request out = in;
    out.dataIn = 0;
    out.received.clear();
    out.bytesTransferred = 0;
    out.transferLength = 65536;
    out.dataOut.form = Payload::Form::Image;
    out.dataOut.resourceId = 162;
    out.dataOut.offset = 512;
    out.dataOut.length = 65536;
    out.dataOut.crc = 0xDEADBEEF;
    out.completed = true;
    out.scsiStatus = 2;
    out.hostStatus = 7;
    out.driverStatus = 8;
    out.sense = {0x70, 0, 5, 0, 0, 0, 0, 10};
    recording.entries.push_back({3, 43, out});

    Request bytes = out;
    bytes.transferLength = 4;
    // dataOut is reset before switching to the Bytes form so none of the image fields copied from
    // `out` stay behind.
    bytes.dataOut = Payload{};
    bytes.dataOut.form = Payload::Form::Bytes;
    bytes.dataOut.bytes = {9, 8, 7, 6};
    // A request that was never sent, with both failure kinds and a failure text set, covers the
    // fields that only requests cut short carry.
    bytes.completed = false;
    bytes.sent = false;
    bytes.failedAs = platform::FailureKind::Interrupted;
    bytes.failure = platform::FailureKind::Interrupted;
    bytes.failureText = "not sent: the run was asked to stop";
    recording.entries.push_back({3, 44, bytes});

    recording.entries.push_back({5, 50, Change{platform::DeviceEvent::Removal, true}});
    recording.entries.push_back({6, 60, Change{platform::DeviceEvent::Arrival, false}});
    recording.entries.push_back({9, 90, End{2, 130}});
    return recording;
}

// Returns the reader's one-line refusal, or "accepted" when it yields a Recording; the tests
// compare only how that text begins.
std::string Refusal(const std::vector<std::uint8_t>& file) {
    auto read = parseRecording(file);
    if (auto* problem = std::get_if<std::string>(&read)) return *problem;
    return "accepted";
}

// A file with this head and these raw session bytes, compressed.
std::vector<std::uint8_t> Pack(const Header& header, const std::vector<std::uint8_t>& session) {
    // The head is encoded on its own and the session compressed with zlib's compress;
    // compressBound sizes the buffer for the worst case and compress writes the real length back
    // into size, so only those bytes are appended. This lets a test wrap any session content in a
    // well-formed head.
    auto file = encodeHead(header);
    uLongf size = compressBound(static_cast<uLong>(session.size()));
    std::vector<std::uint8_t> packed(size);
    compress(packed.data(), &size, session.data(), static_cast<uLong>(session.size()));
    file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return file;
}

// Concatenates the encoded entries in order with no compression, so a test can patch bytes before
// handing them to Pack.
std::vector<std::uint8_t> Session(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> session;
    for (const auto& entry : entries) encodeEntry(entry, session);
    return session;
}

}  // namespace

TEST(RecordingFormat, EveryKindOfEntryReadsBackAsWritten) {
    Recording sample = Sample();
    auto file = record_test::Encode(sample);
    ASSERT_FALSE(file.empty());
    // Reads back what record_test::Encode wrote and compares the header and every entry one by
    // one, naming the index of any mismatch.
    auto read = parseRecording(file);
    ASSERT_TRUE(std::holds_alternative<Recording>(read)) << std::get<std::string>(read);
    const Recording& back = std::get<Recording>(read);
    EXPECT_EQ(back.header, sample.header);
    ASSERT_EQ(back.entries.size(), sample.entries.size());
    for (std::size_t i = 0; i < sample.entries.size(); ++i)
        EXPECT_EQ(back.entries[i], sample.entries[i]) << "entry " << i;
}

TEST(RecordingFormat, ACommittedRecordingReplacesTheFileAtOnceAndAnAbandonedOneNever) {
    record_test::TempFolder folder;
    std::string path = folder.file("session.rec");
    record_test::WriteBytes(path, {'o', 'l', 'd'});
    std::string error;
    {
        // The writer is dropped without commit at the end of this block, and the file must still
        // hold the three bytes written before it.
        auto writer = RecordingWriter::create(path, Header{}, error);
        ASSERT_TRUE(writer) << error;
        writer->write(Sample().entries[0]);
        // Not committed: as when the process dies in the middle of the run.
    }
    EXPECT_EQ(record_test::ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    auto writer = RecordingWriter::create(path, Header{}, error);
    ASSERT_TRUE(writer) << error;
    writer->write(Sample().entries[0]);
    // Even with an entry already written, the target keeps its old content until commit.
    EXPECT_EQ(record_test::ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // Only after commit does the path hold a recording the reader accepts.
    ASSERT_TRUE(writer->commit(End{}, 0, 0, error)) << error;
    EXPECT_EQ(Refusal(record_test::ReadBytes(path)), "accepted");
    // Nothing is left beside it.
    std::size_t files = 0;
    // Counts what the folder holds: the committed file must be the only one, so no partly written
    // file remains beside it.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        ++files;
    EXPECT_EQ(files, 1u);

    // A path in a folder that does not exist fails at create, with an error saying it cannot be
    // written.
    EXPECT_FALSE(RecordingWriter::create(folder.file("no/such/folder/x.rec"), Header{}, error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

TEST(RecordingFormat, FilesThatAreNotAWholeRecordingOfThisFamilyAreRefused) {
    const auto good = record_test::Encode(Sample());
    ASSERT_FALSE(good.empty());
    // The size of the encoded head alone, so offsets at or past it fall inside the compressed
    // session.
    const std::size_t headSize = encodeHead(Sample().header).size();

    auto cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(size));
    };
    auto flipped = [&](std::size_t at) {
        auto file = good;
        file[at] ^= 0x41;
        return file;
    };
    // Writes the format version as a little-endian 16-bit value at bytes 8 and 9; the "newer
    // format" case expects the text "format 2", which holds only while kFormatVersion is 1.
    auto versioned = [&](std::uint16_t version) {
        auto file = good;
        file[8] = static_cast<std::uint8_t>(version);
        file[9] = static_cast<std::uint8_t>(version >> 8);
        return file;
    };
    Header otherFamily;
    otherFamily.family = "another-tool";
    Entry end{0, 0, End{}};
    Entry listing{0, 0, Listing{true, {}}};
    Request orphan;
    orphan.cdbLength = 16;
    // An open followed by a request whose encoded CDB length is overwritten with 17, one more than
    // the 16 used here; entries are counted from 1, so the refusal names the request as entry 2.
    std::vector<std::uint8_t> badCdb = Session({Entry{0, 0, Open{"/dev/sg7", true, {}, ""}}});
    {
        Request request;
        request.cdbLength = 16;
        auto bytes = Session({Entry{0, 0, request}});
        bytes[1 + 8 + 4] = 17;  // the CDB length
        badCdb.insert(badCdb.end(), bytes.begin(), bytes.end());
    }

    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* reason;  // how the one line begins
    };
    // Each reason is a prefix of the refusal: text without the magic, a different magic, a cut at
    // any point, a flipped byte, trailing bytes, an unknown version, another family, a session
    // without its end or with entries after it, a request before any open, a bad CDB length and an
    // unknown entry kind.
    const std::vector<Case> cases = {
        {"empty", {}, "not a recording of this tool"},
        {"another kind of file", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, "not a recording"},
        {"cut in the magic", cut(5), "truncated"},
        {"cut in the header", cut(headSize - 2), "truncated"},
        {"cut after the header", cut(headSize), "truncated"},
        {"cut in the session", cut(headSize + (good.size() - headSize) / 2), "truncated"},
        {"last byte missing", cut(good.size() - 1), "truncated"},
        {"header damaged", flipped(14), "damaged: its header does not check"},
        {"session damaged", flipped(headSize + (good.size() - headSize) / 2), "damaged"},
        {"bytes after the session",
         [&] {
             // One zero byte after a complete compressed session must count as damage rather than
             // be ignored.
             auto file = good;
             file.push_back(0);
             return file;
         }(),
         "damaged"},
        {"newer format", versioned(kFormatVersion + 1), "recorded in format 2 by a newer version"},
        {"format 0", versioned(0), "damaged"},
        {"another product family", Pack(otherFamily, Session({end})),
         "a recording of another product family ('another-tool')"},
        {"no end", Pack(Header{}, Session({listing})), "truncated: the session has no end"},
        {"entries after the end", Pack(Header{}, Session({end, listing})),
         "damaged: entries after the end"},
        {"request on nothing opened", Pack(Header{}, Session({Entry{0, 0, orphan}, end})),
         "damaged: entry 1: a request on a device that was not opened"},
        {"CDB too long",
         Pack(Header{},
              [&] {
                  // The end entry is appended after the bad request, so the CDB length is the only
                  // fault left for the reader to find.
                  auto bytes = badCdb;
                  auto tail = Session({end});
                  bytes.insert(bytes.end(), tail.begin(), tail.end());
                  return bytes;
              }()),
         "damaged: entry 2: a CDB length out of range"},
        {"unknown entry", Pack(Header{}, {0x7F, 0, 0, 0, 0, 0, 0, 0, 0}),
         "damaged: entry 1: an unknown kind of entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason = Refusal(c.file);
        // rfind from position 0 checks that the refusal starts with the expected reason, and the
        // second check keeps it to a single line.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}

TEST(RecordingFormat, ASessionThatUnpacksBeyondTheBoundIsRefused) {
    // A small file that would unpack to more than the reader takes.
    auto file = encodeHead(Header{});
    // A zero-initialised z_stream leaves zalloc, zfree and opaque null, so zlib uses its default
    // allocator.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::vector<std::uint8_t> zeros(1 << 20), out(1 << 16);
    // Feeds 1 MiB of zeros at a time while no more than kMaxSessionBytes have been fed, so the
    // total always passes the bound; the first chunk whose end would pass it is the last and is
    // deflated with Z_FINISH.
    for (std::size_t fed = 0; fed <= kMaxSessionBytes; fed += zeros.size()) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        bool last = fed + zeros.size() > kMaxSessionBytes;
        // Drains deflate's output 64 KiB at a time; a full output buffer means more may be
        // pending, so the loop repeats until deflate leaves room unused.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            file.insert(file.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // Zeros compress so well that the file stays under 1 MiB, so the refusal must come from the
    // size the session unpacks to and not from the size of the file.
    EXPECT_LT(file.size(), 1u << 20);
    EXPECT_EQ(Refusal(file).rfind("damaged: the session unpacks to more than", 0), 0u);
}
