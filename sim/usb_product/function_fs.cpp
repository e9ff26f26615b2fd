// SPDX-License-Identifier: Apache-2.0
#include "sim/usb_product/function_fs.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace usb_product {

namespace {

// Builds the little-endian blobs that are written to ep0. patchLe32 fills in a length once
// everything has been appended.
class Bytes {
  public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void le16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void le32(std::uint32_t value) {
        le16(static_cast<std::uint16_t>(value));
        le16(static_cast<std::uint16_t>(value >> 16));
    }
    // Writes the characters followed by a terminating zero, as FunctionFS expects.
    void text(const char* value) {
        for (; *value != '\0'; ++value) u8(static_cast<std::uint8_t>(*value));
        u8(0);
    }
    void patchLe32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// One IN endpoint and one OUT endpoint. open() expects them as the files ep1 and ep2, in the order
// the descriptors list them.
constexpr std::uint8_t kBulkInAddress = USB_DIR_IN | 1;
constexpr std::uint8_t kBulkOutAddress = USB_DIR_OUT | 2;

// Writes one interface descriptor followed by two endpoint descriptors: three per speed, matching
// the counts written in descriptors().
void interfaceAndEndpoints(Bytes& out, std::uint16_t maxPacket) {
    out.u8(USB_DT_INTERFACE_SIZE);
    out.u8(USB_DT_INTERFACE);
    out.u8(0);  // interface number
    out.u8(0);  // alternate setting
    out.u8(2);  // endpoints
    out.u8(USB_CLASS_MASS_STORAGE);
    out.u8(0x06);  // SCSI transparent command set
    out.u8(0x50);  // Bulk-Only Transport
    out.u8(1);     // string 1
    for (std::uint8_t address : {kBulkInAddress, kBulkOutAddress}) {
        out.u8(USB_DT_ENDPOINT_SIZE);
        out.u8(USB_DT_ENDPOINT);
        out.u8(address);
        out.u8(USB_ENDPOINT_XFER_BULK);
        // The caller passes 64 for full speed and 512 for high speed, the bulk packet sizes of
        // each.
        out.le16(maxPacket);
        // The interval is 0; bulk endpoints do not poll.
        out.u8(0);
    }
}

// Builds a V2 header: magic, total length, flags naming the speed sets that follow, one descriptor
// count per set in flag order, then the descriptors, full speed first.
std::vector<std::uint8_t> descriptors() {
    Bytes out;
    out.le32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    out.le32(0);  // length, patched below
    out.le32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    out.le32(3);  // full-speed descriptors
    out.le32(3);  // high-speed descriptors
    interfaceAndEndpoints(out, 64);
    interfaceAndEndpoints(out, 512);
    // The length at offset 4 counts the whole blob, header included.
    out.patchLe32(4, static_cast<std::uint32_t>(out.bytes().size()));
    return std::move(out.bytes());
}

// Strings blob: magic, length, strings per language, language count, then the language code 0x0409
// and its strings. "Mass Storage" becomes string 1, which the interface descriptor names.
std::vector<std::uint8_t> strings() {
    Bytes out;
    out.le32(FUNCTIONFS_STRINGS_MAGIC);
    out.le32(0);  // length, patched below
    out.le32(1);  // strings per language
    out.le32(1);  // languages
    out.le16(0x0409);
    out.text("Mass Storage");
    out.patchLe32(4, static_cast<std::uint32_t>(out.bytes().size()));
    return std::move(out.bytes());
}

// A single write call, where a short write counts as failure. ep0 expects the descriptors and the
// strings each in one piece.
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

// The order matters: mount, open ep0, then write descriptors and then strings. The endpoint files
// ep1 and ep2 appear only after both are accepted, so they are opened last. On any failure the
// partly built object is destroyed, which closes its files and unmounts.
std::unique_ptr<FunctionFs> FunctionFs::open(const std::string& name, const std::string& mountPoint,
                                             std::string& error) {
    std::unique_ptr<FunctionFs> fs(new FunctionFs);
    fs->mountPoint_ = mountPoint;
    // Reads errno straight after the failed call, before anything else can change it.
    auto fail = [&error](const std::string& what) {
        error = what + ": " + std::strerror(errno);
        return nullptr;
    };
    // A mount folder that already exists is fine.
    if (::mkdir(mountPoint.c_str(), 0755) != 0 && errno != EEXIST) return fail(mountPoint);
    if (::mount(name.c_str(), mountPoint.c_str(), "functionfs", 0, nullptr) != 0)
        return fail("mount " + mountPoint);
    // Set right after mounting so the destructor unmounts even if a later step fails.
    fs->mounted_ = true;
    fs->ep0_ = platform::linux_backend::UniqueFd(::open((mountPoint + "/ep0").c_str(), O_RDWR));
    if (!fs->ep0_.valid()) return fail(mountPoint + "/ep0");
    if (!writeAll(fs->ep0_.get(), descriptors())) return fail("descriptors");
    if (!writeAll(fs->ep0_.get(), strings())) return fail("strings");
    fs->bulkIn_ = platform::linux_backend::UniqueFd(::open((mountPoint + "/ep1").c_str(), O_RDWR));
    if (!fs->bulkIn_.valid()) return fail(mountPoint + "/ep1");
    fs->bulkOut_ = platform::linux_backend::UniqueFd(::open((mountPoint + "/ep2").c_str(), O_RDWR));
    if (!fs->bulkOut_.valid()) return fail(mountPoint + "/ep2");
    return fs;
}

// Endpoint files are closed before unmounting, because a filesystem with open files cannot be
// unmounted.
FunctionFs::~FunctionFs() {
    bulkIn_.reset();
    bulkOut_.reset();
    ep0_.reset();
    if (mounted_) ::umount(mountPoint_.c_str());
}

std::optional<ControlEvent> FunctionFs::readControlEvent() {
    usb_functionfs_event event{};
    // Each read returns one fixed-size event. A short or failed read gives nothing.
    ssize_t got = ::read(ep0_.get(), &event, sizeof event);
    if (got != static_cast<ssize_t>(sizeof event)) return std::nullopt;
    // Event types not listed below come out as Other. Only Setup fills in the request.
    ControlEvent out{ControlEvent::Kind::Other, {}};
    switch (event.type) {
        case FUNCTIONFS_BIND:
            out.kind = ControlEvent::Kind::Bind;
            break;
        case FUNCTIONFS_UNBIND:
            out.kind = ControlEvent::Kind::Unbind;
            break;
        case FUNCTIONFS_ENABLE:
            out.kind = ControlEvent::Kind::Enable;
            break;
        case FUNCTIONFS_DISABLE:
            out.kind = ControlEvent::Kind::Disable;
            break;
        case FUNCTIONFS_SUSPEND:
            out.kind = ControlEvent::Kind::Suspend;
            break;
        case FUNCTIONFS_RESUME:
            out.kind = ControlEvent::Kind::Resume;
            break;
        case FUNCTIONFS_SETUP:
            out.kind = ControlEvent::Kind::Setup;
            out.setup.requestType = event.u.setup.bRequestType;
            out.setup.request = event.u.setup.bRequest;
            out.setup.value = event.u.setup.wValue;
            out.setup.index = event.u.setup.wIndex;
            out.setup.length = event.u.setup.wLength;
            break;
        default:
            break;
    }
    return out;
}

// Writing on ep0 sends the data stage of a request to the host. A short write returns false.
bool FunctionFs::replyControl(std::span<const std::uint8_t> data) {
    return ::write(ep0_.get(), data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

// A zero-length read on ep0 completes the status stage of a request that carries no data from the
// host.
bool FunctionFs::acknowledgeControl() {
    return ::read(ep0_.get(), nullptr, 0) == 0;
}

// Results are ignored because the stall itself makes the call fail.
void FunctionFs::stallControl(const ControlRequest& request) {
    // A transfer against the direction of the request stalls it.
    if (request.toHost())
        (void)!::read(ep0_.get(), nullptr, 0);
    else
        (void)!::write(ep0_.get(), nullptr, 0);
}

// Bulk endpoints follow the same rule: reading from the IN endpoint halts it, and writing to the
// OUT endpoint halts it.
void FunctionFs::haltBulkIn() {
    (void)!::read(bulkIn_.get(), nullptr, 0);
}

void FunctionFs::haltBulkOut() {
    (void)!::write(bulkOut_.get(), nullptr, 0);
}

}  // namespace usb_product
