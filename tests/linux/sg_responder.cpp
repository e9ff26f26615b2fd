// SPDX-License-Identifier: Apache-2.0
#include "linux/sg_responder.h"

#include <gtest/gtest.h>
#include <scsi/sg.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace linux_testing {

namespace {

// The flag ORed into driver_status whenever sense bytes are written back, so a caller can tell
// that sb_len_wr holds real data.
constexpr std::uint16_t kDriverSense = 0x08;

// On failure it records a non-fatal test failure and returns null, so answer() can still complete
// the ioctl with an errno instead of leaving the caller waiting.
UMockdevIoctlData* resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (resolved == nullptr) {
        ADD_FAILURE() << "cannot read the caller's memory: " << (error ? error->message : "?");
        g_clear_error(&error);
    }
    return resolved;
}

}  // namespace

// The signal is connected before the base is attached to the node, so every request reaching the
// node already finds onIoctl. A failed attach is only recorded; the destructor still runs its
// detach.
SgResponder::SgResponder(UMockdevTestbed* testbed, const std::string& devnode, Handler handler)
    : testbed_(testbed),
      devnode_(devnode),
      base_(umockdev_ioctl_base_new()),
      handler_(std::move(handler)) {
    g_signal_connect(base_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devnode_.c_str(), base_, &error)) {
        ADD_FAILURE() << "cannot answer on " << devnode_ << ": " << (error ? error->message : "?");
        g_clear_error(&error);
    }
}

// Detaching first stops umockdev from sending new requests to the base before its handlers are
// disconnected and its reference dropped.
SgResponder::~SgResponder() {
    umockdev_testbed_detach_ioctl(testbed_, devnode_.c_str(), nullptr);
    g_signal_handlers_disconnect_by_data(base_, this);
    g_object_unref(base_);
}

// Guarded because answer() copies handler_ under the same mutex on umockdev's thread.
void SgResponder::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Returns a copy, so the test thread can read it while further requests are being recorded.
std::vector<SgCall> SgResponder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// answer() always returns true, so every ioctl on the node is completed here, including requests
// other than SG_IO.
int SgResponder::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    return static_cast<SgResponder*>(self)->answer(client) ? TRUE : FALSE;
}

bool SgResponder::answer(UMockdevIoctlClient* client) {
    if (umockdev_ioctl_client_get_request(client) != SG_IO) {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Only the header is read at first; its cmdp, dxferp and sbp pointers are resolved separately
    // below.
    UMockdevIoctlData* headerData = resolve(arg, 0, sizeof(sg_io_hdr_t));
    if (headerData == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return true;
    }
    // Each resolve rewrites a pointer in the local copy: read the header afresh afterwards.
    auto header = [&] { return reinterpret_cast<sg_io_hdr_t*>(headerData->data); };
    SgCall call{header()->interface_id,
                header()->dxfer_direction,
                header()->cmd_len,
                header()->mx_sb_len,
                header()->dxfer_len,
                header()->timeout,
                {},
                {}};
    // The lengths are taken from the header as the caller sent it, before any later resolve
    // rewrites the local copy.
    unsigned cmdLen = call.cmdLen;
    unsigned dxferLen = call.dxferLen;
    unsigned senseCapacity = call.mxSbLen;

    // A cmdLen larger than request.cdb is truncated in this copy, while call.cdb keeps all cmdLen
    // bytes.
    platform::PassThroughRequest request;
    UMockdevIoctlData* cdb =
        cmdLen ? resolve(headerData, offsetof(sg_io_hdr_t, cmdp), cmdLen) : nullptr;
    if (cdb != nullptr) {
        call.cdb.assign(cdb->data, cdb->data + cmdLen);
        std::copy_n(cdb->data, std::min<std::size_t>(cmdLen, request.cdb.size()),
                    request.cdb.begin());
    }
    request.cdbLength = static_cast<std::uint8_t>(cmdLen);
    // Only SG_DXFER_FROM_DEV counts as data-in; TO_DEV and NONE both give 0.
    request.dataIn = call.direction == SG_DXFER_FROM_DEV ? 1 : 0;
    request.dataTransferLength = dxferLen;
    // Milliseconds become whole seconds, truncated: 30000 gives 30, 1500 gives 1.
    request.timeOutValue = call.timeoutMs / 1000;
    // The buffer is resolved in both directions; for data-in the handler writes straight into it,
    // and those bytes reach the caller's buffer, as the DataIn header case checks.
    UMockdevIoctlData* data =
        dxferLen ? resolve(headerData, offsetof(sg_io_hdr_t, dxferp), dxferLen) : nullptr;
    if (data != nullptr) {
        request.dataBuffer = data->data;
        if (call.direction == SG_DXFER_TO_DEV)
            call.dataOut.assign(data->data, data->data + dxferLen);
    }

    // The handler is copied under the lock and run outside it, so setHandler() and calls() on the
    // test thread are not held up while it answers.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        handler = handler_;
    }
    SgAnswer outcome;
    if (handler) {
        outcome = handler(request);
    } else {
        request.bytesTransferred = dxferLen;
    }
    // An errno outcome fails the ioctl and writes nothing back into the header or the sense
    // buffer.
    if (outcome.error != 0) {
        umockdev_ioctl_client_complete(client, -1, outcome.error);
        return true;
    }

    // The sense length is the position of the last non-zero byte plus one, clipped to mx_sb_len.
    // Bytes 0, 2, 7 and 12 set gives 13; all-zero sense gives 0, and then no sense and no flag.
    unsigned senseLength = 0;
    for (unsigned i = 0; i < request.sense.size(); ++i)
        if (request.sense[i] != 0) senseLength = i + 1;
    senseLength = std::min(senseLength, senseCapacity);
    if (senseLength != 0) {
        UMockdevIoctlData* sense = resolve(headerData, offsetof(sg_io_hdr_t, sbp), senseLength);
        if (sense != nullptr) std::copy_n(request.sense.begin(), senseLength, sense->data);
    }
    // Clipping to dxferLen keeps the default resid from going negative. With dxferLen 64 and 60
    // moved, resid is 4.
    std::uint32_t moved = std::min(request.bytesTransferred, dxferLen);
    header()->status = request.scsiStatus;
    // A status of CHECK CONDITION (0x02) gives a masked_status of 0x01.
    header()->masked_status = static_cast<unsigned char>((request.scsiStatus >> 1) & 0x7f);
    header()->host_status = outcome.hostStatus;
    header()->driver_status =
        static_cast<unsigned short>(outcome.driverStatus | (senseLength ? kDriverSense : 0));
    header()->sb_len_wr = static_cast<unsigned char>(senseLength);
    header()->resid = outcome.resid.value_or(static_cast<int>(dxferLen - moved));
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

}  // namespace linux_testing
