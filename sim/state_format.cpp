// SPDX-License-Identifier: Apache-2.0
#include "sim/state_format.h"

#include <algorithm>
#include <string_view>

#include "tools/crc32.h"
#include "tools/key_slots.h"

namespace sim {

namespace {

// These eight bytes start every file. decodeState compares them first, so a file of any other kind
// is refused before its length fields are trusted.
constexpr std::string_view kMagic = "QPSIMPRD";
// The header holds the magic, then the version at offset 8, then the body length at offset 12,
// each four bytes: 8 + 4 + 4 = 16.
constexpr std::size_t kHeaderSize = 16;
// Reader::text refuses serials longer than this. The length is stored in a single byte, so this
// bound must stay at most 255.
constexpr std::size_t kMaxSerialLength = 64;

// Appends encoded bytes in order. encodeState uses one Writer for the body and a second for the
// whole file, so the body length is known before the header is written.
class Writer {
  public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    // Lowest byte first: for example, 0x00010203 is written as 03 02 01 00.
    void u32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void raw(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // One length byte and then the characters, with no terminator. Reader::text reads it back and
    // requires a length of 1 to 64.
    void text(const std::string& value) {
        u8(static_cast<std::uint8_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Reads fields from the body; the first failure stops it and keeps its reason.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool atEnd() const { return at_ == bytes_.size(); }
    void fail(std::string reason) {
        if (ok()) error_ = std::move(reason);
    }

    // Compares the bytes left (size - at_, never negative because at_ never passes the size) with
    // count, instead of computing at_ + count. Once the reader has failed, it returns an empty
    // span, so later reads yield zeros and only the first reason is kept.
    std::span<const std::uint8_t> take(std::size_t count, std::string_view what) {
        if (!ok()) return {};
        if (bytes_.size() - at_ < count) {
            fail("the body ends inside " + std::string(what));
            return {};
        }
        auto span = bytes_.subspan(at_, count);
        at_ += count;
        return span;
    }
    std::uint8_t u8(std::string_view what) {
        auto span = take(1, what);
        // A failed take gives an empty span, so a missing byte reads as 0.
        return span.empty() ? 0 : span[0];
    }
    std::uint32_t u32(std::string_view what) {
        auto span = take(4, what);
        std::uint32_t value = 0;
        // An empty span after a failure adds nothing, so the value is 0.
        for (std::size_t i = 0; i < span.size(); ++i) value |= std::uint32_t{span[i]} << (8 * i);
        return value;
    }
    // A value that must be below `limit`.
    std::uint8_t choice(std::uint8_t limit, std::string_view what) {
        // For example, choice(2, "power state") on the byte 3 fails with "bad power state 3". The
        // value is still returned, but decodeState drops the whole state once ok() is false.
        std::uint8_t value = u8(what);
        if (ok() && value >= limit) fail("bad " + std::string(what) + " " + std::to_string(value));
        return value;
    }
    std::string text(std::string_view what) {
        std::uint8_t length = u8(what);
        // A zero length is refused as well as one above 64. The take below still runs, but after a
        // failure it returns an empty span.
        if (ok() && (length == 0 || length > kMaxSerialLength))
            fail("bad length " + std::to_string(length) + " of the " + std::string(what));
        auto span = take(length, what);
        // all_of is true on an empty span, so a failed take adds no second reason. Only bytes 0x21
        // to 0x7E pass, which refuses space and control bytes.
        if (!std::all_of(span.begin(), span.end(),
                         [](std::uint8_t c) { return c > 0x20 && c < 0x7F; }))
            fail("the " + std::string(what) + " is not printable text");
        return ok() ? std::string(span.begin(), span.end()) : std::string();
    }
    // Reads one memory block in this order: a four-byte main length that must equal kMainBodySize,
    // the main area, a page-count byte that must equal `pages`, then that many pages of
    // kInfoPageSize bytes each.
    ProductState::Memory memory(std::size_t pages, std::string_view what) {
        ProductState::Memory held;
        std::string name(what);
        std::uint32_t mainLength = u32(name + " main length");
        if (ok() && mainLength != kMainBodySize)
            fail("bad " + name + " main length " + std::to_string(mainLength));
        // Takes kMainBodySize bytes, the size just checked. After any failure take returns an
        // empty span, so main stays empty.
        auto main = take(kMainBodySize, name + " main area");
        held.main.assign(main.begin(), main.end());
        std::uint8_t count = u8(name + " page count");
        if (ok() && count != pages) fail("bad " + name + " page count " + std::to_string(count));
        // Stops at the first failure, so infoPages can hold fewer than `pages` entries; the state
        // is then discarded.
        for (std::size_t page = 0; ok() && page < pages; ++page) {
            auto bytes = take(kInfoPageSize, name + " information page");
            held.infoPages.emplace_back(bytes.begin(), bytes.end());
        }
        return held;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    std::string error_;
};

// Has no bounds check. decodeState calls it only after confirming the bytes reach at + 4.
std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
    return value;
}

// Mirrors Reader::memory: length, main bytes, page count, pages. Sizes are written as held, so
// only memory with the expected sizes decodes again.
void writeMemory(Writer& out, const ProductState::Memory& held) {
    out.u32(static_cast<std::uint32_t>(held.main.size()));
    out.raw(held.main);
    out.u8(static_cast<std::uint8_t>(held.infoPages.size()));
    for (const auto& page : held.infoPages) out.raw(page);
}

}  // namespace

std::vector<std::uint8_t> encodeState(const ProductState& state) {
    Writer body;
    // Writes 1 for V0110 and 0 for anything else, matching the two values that choice(2, "boot
    // ROM") accepts.
    body.u8(state.maskVariant == MaskVariant::V0110 ? 1 : 0);
    body.u8(state.running ? 1 : 0);
    body.u8(static_cast<std::uint8_t>(state.location));
    // The flag and the slot byte are always both written, and without a slot the byte is 0.
    // decodeState reads that byte in either case, which keeps the field offsets fixed.
    body.u8(state.keySlot ? 1 : 0);
    body.u8(state.keySlot.value_or(0));
    body.u8(state.imageRecord ? 1 : 0);
    // Without a record, 0xFF bytes fill the field so the body layout stays fixed. The flag byte
    // before it tells decodeState whether to keep them.
    IdentityRecord record;
    record.fill(0xFF);
    body.raw(state.imageRecord.value_or(record));
    body.text(state.serial);
    body.text(state.otaSerial);
    writeMemory(body, state.ef64);
    writeMemory(body, state.ef32_0);

    // The file Writer holds magic, version, length and body, so the checksum below covers all of
    // them, matching bytes 0 .. 16+B-1.
    Writer file;
    file.raw({reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size()});
    file.u32(kStateFormatVersion);
    file.u32(static_cast<std::uint32_t>(body.bytes().size()));
    file.raw(body.bytes());
    file.u32(crc32(file.bytes()));
    return std::move(file.bytes());
}

std::optional<ProductState> decodeState(std::span<const std::uint8_t> bytes, std::string& error) {
    // The magic is checked before the header size, so a short file of another kind is reported as
    // a foreign file rather than a truncated one.
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        error = "not a simulated product state file";
        return std::nullopt;
    }
    if (bytes.size() < kHeaderSize) {
        error = "truncated: the file ends inside its header";
        return std::nullopt;
    }
    std::uint32_t version = readU32(bytes, 8);
    if (version != kStateFormatVersion) {
        error = "format version " + std::to_string(version) + "; this tool reads version " +
                std::to_string(kStateFormatVersion);
        return std::nullopt;
    }
    // Held in 64 bits so that 16 + length + 4 cannot wrap when the length field is near
    // 0xFFFFFFFF.
    std::uint64_t bodyLength = readU32(bytes, 12);
    std::uint64_t whole = kHeaderSize + bodyLength + 4;
    // The size must match exactly: for B = 100 the file must be 120 bytes. A 119-byte file reads
    // as "truncated" and a 121-byte file as "trailing bytes".
    if (bytes.size() != whole) {
        error = (bytes.size() < whole ? "truncated: " : "trailing bytes: ") +
                std::to_string(bytes.size()) + " bytes where the header announces " +
                std::to_string(whole);
        return std::nullopt;
    }
    std::size_t crcAt = kHeaderSize + static_cast<std::size_t>(bodyLength);
    // The checksum is verified before any body field is read, so a damaged body is reported as
    // damage rather than as some odd field value.
    if (crc32(bytes.first(crcAt)) != readU32(bytes, crcAt)) {
        error = "damaged: the checksum does not match";
        return std::nullopt;
    }

    // Bounding the reader to the body keeps every field from running into the checksum.
    Reader in(bytes.subspan(kHeaderSize, static_cast<std::size_t>(bodyLength)));
    ProductState state;
    // Every field is read even after a failure. The reader keeps the first reason, and the whole
    // state is dropped at the end.
    state.maskVariant = in.choice(2, "boot ROM") == 1 ? MaskVariant::V0110 : MaskVariant::V0210;
    state.running = in.choice(2, "power state") == 1;
    state.location = static_cast<CodeLocation>(in.choice(4, "code location"));
    // The slot byte is read whether or not the flag is set, so the later offsets stay aligned. It
    // is checked against keyOfSlot only when the flag says a slot is selected.
    bool hasSlot = in.choice(2, "key slot flag") == 1;
    std::uint8_t slot = in.u8("key slot");
    if (hasSlot) {
        if (in.ok() && !keyOfSlot(slot)) in.fail("no key slot " + std::to_string(slot));
        state.keySlot = slot;
    }
    bool hasRecord = in.choice(2, "image record flag") == 1;
    // The record bytes are always consumed, but they are copied only when the flag is set and
    // every read so far has succeeded.
    auto record = in.take(kRecordSize, "image record");
    if (hasRecord && in.ok()) {
        state.imageRecord.emplace();
        std::copy(record.begin(), record.end(), state.imageRecord->begin());
    }
    state.serial = in.text("serial");
    state.otaSerial = in.text("OTA serial");
    state.ef64 = in.memory(1, "EF64");
    state.ef32_0 = in.memory(2, "EF32_0");
    // If every field was read but body bytes remain, the file is refused. A body length that
    // covers extra bytes is therefore rejected.
    if (in.ok() && !in.atEnd()) in.fail("bytes after the last field");
    if (!in.ok()) {
        error = in.error();
        return std::nullopt;
    }
    return state;
}

}  // namespace sim
