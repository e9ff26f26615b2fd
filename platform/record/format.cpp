// SPDX-License-Identifier: Apache-2.0
#include "platform/record/format.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/record/byte_io.h"

namespace platform::record {

namespace {

// The first byte of each encoded entry, which selects how the rest is read.
enum class Type : std::uint8_t { Listing = 1, Change = 2, Open = 3, Request = 4, End = 5 };

// Marks an absent failure kind; present kinds are written as their enum value, which the reader
// accepts only up to kLastFailureKind.
constexpr std::uint8_t kNoFailure = 0xFF;
constexpr std::uint8_t kLastFailureKind = static_cast<std::uint8_t>(FailureKind::Other);

// Listed disk flags.
constexpr std::uint8_t kHasPath = 1, kHasCompatible = 2, kHasParent = 4, kHasParentId = 8,
                       kHasPort = 16;
// Request answer flags.
constexpr std::uint8_t kCompleted = 1, kSent = 2;

// zlib's CRC-32 with seed 0 over the given bytes.
std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

void WriteOptional(ByteWriter& out, const std::optional<std::string>& text) {
    // An absent text writes nothing at all; the reader learns it is present only from the disk's
    // flag byte.
    if (text) out.text(*text);
}

void WriteFailure(ByteWriter& out, const std::optional<FailureKind>& kind,
                  const std::string& text) {
    out.u8(kind ? static_cast<std::uint8_t>(*kind) : kNoFailure);
    out.text(text);
}

struct EntryWriter {
    ByteWriter& out;

    void operator()(const Listing& listing) {
        out.u8(static_cast<std::uint8_t>(Type::Listing));
        out.u8(listing.obtained ? 1 : 0);
        // The count and the loop share the 0xFFFF cap, so the count always matches the disks
        // written.
        out.u16(static_cast<std::uint16_t>(std::min<std::size_t>(listing.disks.size(), 0xFFFF)));
        for (std::size_t i = 0; i < listing.disks.size() && i < 0xFFFF; ++i) {
            const ListedDisk& disk = listing.disks[i];
            // The texts follow in the same order the reader expects them: path, compatible id,
            // parent id, port.
            out.u8(static_cast<std::uint8_t>(
                (disk.path ? kHasPath : 0) | (disk.compatibleId ? kHasCompatible : 0) |
                (disk.hasParent ? kHasParent : 0) | (disk.parentDeviceId ? kHasParentId : 0) |
                (disk.port ? kHasPort : 0)));
            WriteOptional(out, disk.path);
            WriteOptional(out, disk.compatibleId);
            WriteOptional(out, disk.parentDeviceId);
            WriteOptional(out, disk.port);
        }
    }
    void operator()(const Change& change) {
        out.u8(static_cast<std::uint8_t>(Type::Change));
        // Arrival is 0 and every other event is 1, which the reader reads back as Removal.
        out.u8(change.event == DeviceEvent::Arrival ? 0 : 1);
        out.u8(change.duringCall ? 1 : 0);
    }
    void operator()(const Open& open) {
        out.u8(static_cast<std::uint8_t>(Type::Open));
        out.text(open.path);
        out.u8(open.opened ? 1 : 0);
        WriteFailure(out, open.failure, open.failureText);
    }
    void operator()(const Request& request) {
        out.u8(static_cast<std::uint8_t>(Type::Request));
        out.u32(request.connection);
        out.u8(request.cdbLength);
        // At most 16 bytes of the CDB are written, whatever the stored length.
        out.raw(std::span(request.cdb.data(), std::min<std::size_t>(request.cdbLength, 16)));
        out.u8(request.dataIn);
        out.u32(request.transferLength);
        out.u32(request.timeOutValue);
        const Payload& payload = request.dataOut;
        out.u8(static_cast<std::uint8_t>(payload.form));
        // Bytes form writes a u32 length and the bytes. Image form writes four u32 fields. Any
        // other form writes nothing after the form byte.
        if (payload.form == Payload::Form::Bytes) out.bytes(payload.bytes);
        if (payload.form == Payload::Form::Image) {
            out.u32(payload.resourceId);
            out.u32(payload.offset);
            out.u32(payload.length);
            out.u32(payload.crc);
        }
        out.u8(static_cast<std::uint8_t>((request.completed ? kCompleted : 0) |
                                         (request.sent ? kSent : 0)));
        out.u8(request.failedAs ? static_cast<std::uint8_t>(*request.failedAs) : kNoFailure);
        out.u8(request.scsiStatus);
        out.u16(request.hostStatus);
        out.u16(request.driverStatus);
        out.bytes(request.sense);
        out.u32(request.bytesTransferred);
        out.bytes(request.received);
        out.u32(request.durationUs);
        WriteFailure(out, request.failure, request.failureText);
    }
    void operator()(const End& end) {
        out.u8(static_cast<std::uint8_t>(Type::End));
        // Only the low byte of the signal is kept.
        out.u8(static_cast<std::uint8_t>(end.signal));
        out.u32(static_cast<std::uint32_t>(end.exitStatus));
    }
};

// Reads the entries of a session; remembers what was wrong with the first one that is not
// right.
class EntryReader {
  public:
    explicit EntryReader(std::span<const std::uint8_t> session) : in_(session) {}

    bool atEnd() const { return in_.atEnd(); }
    std::optional<Entry> next();
    const std::string& problem() const { return problem_; }

  private:
    // Keeps only the first problem and returns false, so a read can end with return fail(...).
    bool fail(const std::string& what) {
        if (problem_.empty()) problem_ = what;
        return false;
    }
    bool optionalText(bool present, std::optional<std::string>& out);
    bool failure(std::optional<FailureKind>& kind, std::string& text);
    bool read(Listing& listing);
    bool read(Change& change);
    bool read(Open& open);
    bool read(Request& request);
    bool read(End& end);

    ByteReader in_;
    std::string problem_;
    // One entry per Open read, in order, telling whether it succeeded; a request's connection
    // number indexes it. After a failed and then a successful open, only connection 1 is accepted.
    std::vector<bool> connectionOk_;
};

bool EntryReader::optionalText(bool present, std::optional<std::string>& out) {
    // Absent text is a success that leaves out untouched.
    if (!present) return true;
    out = in_.text();
    return out.has_value();
}

bool EntryReader::failure(std::optional<FailureKind>& kind, std::string& text) {
    // Both fields are read before checking. A short read returns false with no problem of its own,
    // which next() then reports as an entry cut short.
    auto code = in_.u8();
    auto words = in_.text();
    if (!code || !words) return false;
    if (*code != kNoFailure) {
        if (*code > kLastFailureKind) return fail("an unknown failure kind");
        kind = static_cast<FailureKind>(*code);
    }
    text = std::move(*words);
    return true;
}

bool EntryReader::read(Listing& listing) {
    auto obtained = in_.u8();
    auto count = in_.u16();
    if (!obtained || !count) return false;
    if (*obtained > 1) return fail("a listing flag out of range");
    listing.obtained = *obtained == 1;
    // A failed listing must carry a count of zero.
    if (!listing.obtained && *count != 0) return fail("disks in a listing that failed");
    for (std::uint16_t i = 0; i < *count; ++i) {
        ListedDisk disk;
        auto flags = in_.u8();
        if (!flags) return false;
        // 31 is all five flag bits set; any higher bit is rejected.
        if (*flags > 31) return fail("a disk flag out of range");
        disk.hasParent = (*flags & kHasParent) != 0;
        if (!optionalText(*flags & kHasPath, disk.path) ||
            !optionalText(*flags & kHasCompatible, disk.compatibleId) ||
            !optionalText(*flags & kHasParentId, disk.parentDeviceId) ||
            !optionalText(*flags & kHasPort, disk.port))
            return false;
        listing.disks.push_back(std::move(disk));
    }
    return true;
}

bool EntryReader::read(Change& change) {
    auto kind = in_.u8();
    auto during = in_.u8();
    if (!kind || !during) return false;
    if (*kind > 1 || *during > 1) return fail("an unknown device change");
    change.event = *kind == 0 ? DeviceEvent::Arrival : DeviceEvent::Removal;
    change.duringCall = *during == 1;
    return true;
}

bool EntryReader::read(Open& open) {
    auto path = in_.text();
    auto opened = in_.u8();
    if (!path || !opened || !failure(open.failure, open.failureText)) return false;
    if (*opened > 1) return fail("an open flag out of range");
    open.path = std::move(*path);
    open.opened = *opened == 1;
    // Records this connection's outcome so later requests can be checked against it.
    connectionOk_.push_back(open.opened);
    return true;
}

bool EntryReader::read(Request& request) {
    auto connection = in_.u32();
    auto cdbLength = in_.u8();
    if (!connection || !cdbLength) return false;
    // Rejects connection numbers that no Open has reached yet, as well as those whose open failed.
    if (*connection >= connectionOk_.size() || !connectionOk_[*connection])
        return fail("a request on a device that was not opened");
    // The CDB length must be between 1 and 16.
    if (*cdbLength == 0 || *cdbLength > 16) return fail("a CDB length out of range");
    request.connection = *connection;
    request.cdbLength = *cdbLength;
    auto cdb = in_.raw(*cdbLength);
    auto dataIn = in_.u8();
    auto transfer = in_.u32();
    auto timeOut = in_.u32();
    auto form = in_.u8();
    if (!cdb || !dataIn || !transfer || !timeOut || !form) return false;
    // Copies into the front of request.cdb; bytes past cdbLength are left as they were.
    std::copy(cdb->begin(), cdb->end(), request.cdb.begin());
    if (*dataIn > 1) return fail("a direction out of range");
    if (*transfer > kMaxFieldBytes) return fail("a transfer length out of range");
    request.dataIn = *dataIn;
    request.transferLength = *transfer;
    request.timeOutValue = *timeOut;
    Payload& payload = request.dataOut;
    if (*form > 2) return fail("an unknown form of data-out");
    payload.form = static_cast<Payload::Form>(*form);
    // A data-in request may carry only the None form of data-out.
    if (payload.form != Payload::Form::None && request.dataIn)
        return fail("data-out on a data-in request");
    if (payload.form == Payload::Form::Bytes) {
        // The transfer length is the limit, so a longer byte field fails and empties the reader.
        auto bytes = in_.bytes(request.transferLength);
        if (!bytes) return fail("data-out longer than its transfer");
        payload.bytes = std::move(*bytes);
    } else if (payload.form == Payload::Form::Image) {
        auto id = in_.u32();
        auto offset = in_.u32();
        auto length = in_.u32();
        auto crc = in_.u32();
        if (!id || !offset || !length || !crc) return false;
        // An image slice longer than the transfer is rejected the same way.
        if (*length > request.transferLength) return fail("data-out longer than its transfer");
        payload.resourceId = *id;
        payload.offset = *offset;
        payload.length = *length;
        payload.crc = *crc;
    }
    auto flags = in_.u8();
    auto failedAs = in_.u8();
    auto status = in_.u8();
    auto host = in_.u16();
    auto driver = in_.u16();
    if (!flags || !failedAs || !status || !host || !driver) return false;
    // 3 means both completed and sent; any higher value is rejected.
    if (*flags > 3) return fail("an answer flag out of range");
    if (*failedAs != kNoFailure) {
        if (*failedAs > kLastFailureKind) return fail("an unknown failure kind");
        request.failedAs = static_cast<FailureKind>(*failedAs);
    }
    request.completed = (*flags & kCompleted) != 0;
    request.sent = (*flags & kSent) != 0;
    request.scsiStatus = *status;
    request.hostStatus = *host;
    request.driverStatus = *driver;
    // Sense data longer than kSenseLength fails.
    auto sense = in_.bytes(PassThroughRequest::kSenseLength);
    if (!sense) return fail("sense data out of range");
    request.sense = std::move(*sense);
    auto moved = in_.u32();
    if (!moved) return false;
    if (*moved > request.transferLength) return fail("more bytes moved than asked for");
    request.bytesTransferred = *moved;
    // A request that is not data-in allows zero received bytes, so any received data on it fails.
    auto received = in_.bytes(request.dataIn ? request.transferLength : 0);
    if (!received) return fail("data-in out of range");
    request.received = std::move(*received);
    auto duration = in_.u32();
    if (!duration) return false;
    request.durationUs = *duration;
    // The trailing failure field decides the result, so a short read here also reports an entry
    // cut short.
    return failure(request.failure, request.failureText);
}

bool EntryReader::read(End& end) {
    auto signal = in_.u8();
    auto status = in_.u32();
    if (!signal || !status) return false;
    end.signal = *signal;
    // The u32 is taken back as signed: 0xFFFFFFFF gives -1.
    end.exitStatus = static_cast<std::int32_t>(*status);
    return true;
}

std::optional<Entry> EntryReader::next() {
    // Type, tick and time come first, in the order encodeEntry leaves them.
    auto type = in_.u8();
    auto tick = in_.u32();
    auto ms = in_.u32();
    if (!type || !tick || !ms) {
        fail("an entry cut short");
        return std::nullopt;
    }
    Entry entry;
    entry.tick = *tick;
    entry.ms = *ms;
    bool ok = false;
    // A type byte outside the enumerators reaches the default case.
    switch (static_cast<Type>(*type)) {
        case Type::Listing:
            ok = read(entry.what.emplace<Listing>());
            break;
        case Type::Change:
            ok = read(entry.what.emplace<Change>());
            break;
        case Type::Open:
            ok = read(entry.what.emplace<Open>());
            break;
        case Type::Request:
            ok = read(entry.what.emplace<Request>());
            break;
        case Type::End:
            ok = read(entry.what.emplace<End>());
            break;
        default:
            fail("an unknown kind of entry (" + std::to_string(*type) + ")");
            return std::nullopt;
    }
    // A read that failed without naming a problem leaves this message; otherwise the earlier
    // problem is kept.
    if (!ok) {
        fail("an entry cut short");
        return std::nullopt;
    }
    return entry;
}

enum class Inflated { Whole, Truncated, Damaged, TooLarge };

Inflated Inflate(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    // An init failure is reported as damage.
    if (inflateInit(&stream) != Z_OK) return Inflated::Damaged;
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    std::uint8_t chunk[16384];
    int result = Z_OK;
    // Each pass inflates into a fresh 16 KiB chunk and continues while zlib reports Z_OK.
    while (result == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        std::size_t got = sizeof chunk - stream.avail_out;
        // Checked before appending, so out never grows past kMaxSessionBytes.
        if (out.size() + got > kMaxSessionBytes) {
            inflateEnd(&stream);
            return Inflated::TooLarge;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    // Input left over after the stream's end counts as damage, not as a whole session.
    bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (result == Z_STREAM_END) return trailing ? Inflated::Damaged : Inflated::Whole;
    // Z_BUF_ERROR here means the input ran out before the stream's end.
    if (result == Z_BUF_ERROR) return Inflated::Truncated;
    return Inflated::Damaged;
}

}  // namespace

std::vector<std::uint8_t> encodeHead(const Header& header) {
    std::vector<std::uint8_t> fields;
    ByteWriter out(fields);
    out.text(header.family);
    out.text(header.toolVersion);
    out.text(header.kernel);
    out.u32(header.tickMs);
    // Flag bits: 1 update, 2 all, 4 serials masked, 8 simulated; parseRecording reads them back
    // with the same bits.
    out.u8(static_cast<std::uint8_t>((header.update ? 1 : 0) | (header.all ? 2 : 0) |
                                     (header.serialsMasked ? 4 : 0) | (header.simulated ? 8 : 0)));
    std::vector<std::uint8_t> head;
    ByteWriter writer(head);
    writer.raw(std::span(reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic));
    writer.u16(header.version);
    // The field block's length is written as a u16, ahead of the block itself.
    writer.u16(static_cast<std::uint16_t>(fields.size()));
    writer.raw(fields);
    // The CRC covers everything before it: magic, version, length and fields.
    writer.u32(Crc(head));
    return head;
}

void encodeEntry(const Entry& entry, std::vector<std::uint8_t>& out) {
    ByteWriter writer(out);
    // Records where the type byte will land, so the stamps can be inserted just after it.
    std::size_t typeAt = out.size();
    std::visit(EntryWriter{writer}, entry.what);
    // The type byte first, then the tick and the time, then the fields.
    std::vector<std::uint8_t> stamp;
    ByteWriter stamps(stamp);
    stamps.u32(entry.tick);
    stamps.u32(entry.ms);
    // With the type byte at 100, the tick goes to 101 to 104, the time to 105 to 108, and the
    // fields follow.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(typeAt) + 1, stamp.begin(), stamp.end());
}

std::variant<Recording, std::string> parseRecording(std::span<const std::uint8_t> file) {
    ByteReader in(file);
    // A non-empty file that is only the start of the magic counts as truncated rather than
    // foreign.
    if (file.size() < sizeof kMagic && !file.empty() &&
        std::equal(file.begin(), file.end(), kMagic))
        return std::string("truncated: the file ends inside its header");
    auto magic = in.raw(sizeof kMagic);
    if (!magic || !std::equal(magic->begin(), magic->end(), kMagic))
        return std::string("not a recording of this tool");
    auto version = in.u16();
    auto length = in.u16();
    if (!version || !length) return std::string("truncated: the file ends inside its header");
    // Versions above this tool's format are refused, and version 0 is treated as damage.
    if (*version > kFormatVersion)
        return "recorded in format " + std::to_string(*version) +
               " by a newer version of the tool; this one reads format " +
               std::to_string(kFormatVersion) + " and older";
    if (*version == 0) return std::string("damaged: format version 0");
    auto fields = in.raw(*length);
    // The offset is taken before the CRC is read, so the check covers the header up to the end of
    // the fields.
    std::size_t crcAt = in.offset();
    auto crc = in.u32();
    if (!fields || !crc) return std::string("truncated: the file ends inside its header");
    if (Crc(file.first(crcAt)) != *crc) return std::string("damaged: its header does not check");

    Recording recording;
    Header& header = recording.header;
    header.version = *version;
    ByteReader head(*fields);
    auto family = head.text();
    auto tool = head.text();
    auto kernel = head.text();
    auto tickMs = head.u32();
    auto flags = head.u8();
    // A tick length of zero is treated as damage.
    if (!family || !tool || !kernel || !tickMs || !flags || *tickMs == 0)
        return std::string("damaged: its header is incomplete");
    if (*family != kProductFamily)
        return "a recording of another product family ('" + *family + "'), not of " +
               kProductFamily;
    header.family = *family;
    header.toolVersion = *tool;
    header.kernel = *kernel;
    header.tickMs = *tickMs;
    header.update = (*flags & 1) != 0;
    header.all = (*flags & 2) != 0;
    header.serialsMasked = (*flags & 4) != 0;
    header.simulated = (*flags & 8) != 0;

    std::vector<std::uint8_t> session;
    // The compressed session runs from just after the header CRC to the end of the file.
    switch (Inflate(file.subspan(in.offset()), session)) {
        case Inflated::Whole:
            break;
        case Inflated::Truncated:
            return std::string("truncated: the compressed session ends early");
        case Inflated::Damaged:
            return std::string("damaged: the compressed session does not check");
        case Inflated::TooLarge:
            // Shifting by 20 gives the limit in MiB.
            return "damaged: the session unpacks to more than " +
                   std::to_string(kMaxSessionBytes >> 20) + " MiB";
    }
    EntryReader entries(session);
    while (!entries.atEnd()) {
        auto entry = entries.next();
        if (!entry)
            return "damaged: entry " + std::to_string(recording.entries.size() + 1) + ": " +
                   entries.problem();
        bool end = std::holds_alternative<End>(entry->what);
        recording.entries.push_back(std::move(*entry));
        // An End entry must be the last thing in the session.
        if (end && !entries.atEnd()) return std::string("damaged: entries after the end");
    }
    // A session with no entries, or one not closed by End, is reported as truncated.
    if (recording.entries.empty() || !std::holds_alternative<End>(recording.entries.back().what))
        return std::string("truncated: the session has no end");
    return recording;
}

std::variant<Recording, std::string> readRecordingFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read: " + std::string(std::strerror(errno));
    std::vector<std::uint8_t> file;
    char buffer[65536];
    // Continues while a full buffer was read, or a final partial read left bytes counted by
    // gcount.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        file.insert(file.end(), buffer, buffer + in.gcount());
        // Stops reading once the file passes the session limit.
        if (file.size() > kMaxSessionBytes) return std::string("damaged: far too large");
    }
    // A stream error during reading is reported, rather than the end of the file.
    if (in.bad()) return "cannot be read: " + std::string(std::strerror(errno));
    return parseRecording(file);
}

}  // namespace platform::record
