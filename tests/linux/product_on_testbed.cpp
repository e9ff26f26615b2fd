// SPDX-License-Identifier: Apache-2.0
#include "linux/product_on_testbed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>

namespace linux_testing {

namespace {

std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// USB\VID_vvvv&PID_pppp\serial as sysfs shows it.
UsbDiskLayout layoutOf(const std::string& parentId) {
    // Splits the identity as the testbed needs it: "USB\VID_6E39&PID_7C15\00000000EF32" gives
    // vendor "6e39", product "7c15" and serial "00000000EF32", the serial starting after
    // "PID_pppp\". An identity without both markers fails the test and gets a placeholder layout.
    auto vid = parentId.find("VID_");
    auto pid = parentId.find("PID_");
    if (vid == std::string::npos || pid == std::string::npos || parentId.size() < pid + 9) {
        ADD_FAILURE() << "unexpected product identity " << parentId;
        return Usb("0000", "0000");
    }
    return Usb(lowercase(parentId.substr(vid + 4, 4)), lowercase(parentId.substr(pid + 4, 4)),
               parentId.substr(pid + 9));
}

}  // namespace

ProductOnTestbed::~ProductOnTestbed() {
    detach();
}

void ProductOnTestbed::detach() {
    if (!disk_) return;
    // Counts the requests this node answered before its responder goes, so the total covers every
    // attachment.
    requests_ += static_cast<int>(responder_->calls().size());
    if (placement_.removed) {
        // The node goes first, so that a request waiting for it can return.
        bed_.remove(*disk_);
        placement_.removed();
        responder_.reset();
    } else {
        responder_.reset();
        bed_.remove(*disk_);
    }
    disk_.reset();
}

// Reads the product's state under the placement's guard, if it has one. A shown disk whose product
// left or changed identity is removed, and a product on the bus with no disk gets one; both can
// happen in one call. Returns whether the testbed changed.
bool ProductOnTestbed::sync() {
    bool on = false;
    std::string id;
    {
        std::unique_lock<std::mutex> lock;
        if (placement_.guard != nullptr) lock = std::unique_lock(*placement_.guard);
        on = product_->onBus();
        if (on) id = product_->parentDeviceId();
    }
    bool changed = false;
    if (disk_ && (!on || id != shownId_)) {
        detach();
        changed = true;
    }
    if (on && !disk_) {
        UsbDiskLayout layout = layoutOf(id);
        // Each attachment takes a new number, so a product that comes back lands on another node.
        layout.number = nextNumber_++;
        // Held weakly: once the product is destroyed, the node answers ENODEV.
        std::weak_ptr<sim::Product> product = product_;
        // The node answers before the disk is announced: a tool that hears the arrival at once
        // may send its first request before this function returns.
        responder_ = std::make_unique<SgResponder>(
            bed_.get(), "/dev/sg" + std::to_string(layout.number),
            [product, guard = placement_.guard,
             after = placement_.afterRequest](platform::PassThroughRequest& request) {
                SgAnswer answer;
                bool left = false;
                {
                    std::unique_lock<std::mutex> lock;
                    if (guard != nullptr) lock = std::unique_lock(*guard);
                    auto target = product.lock();
                    if (!target || !target->passThrough(request)) answer.error = ENODEV;
                    // Whether this request took the product off the bus, reported to the
                    // placement's callback after the guard is released.
                    left = target && !target->onBus();
                }
                if (after) after(left);
                return answer;
            });
        disk_ = bed_.addUsbDisk(layout, placement_.port);
        // Compared on the next sync to notice a re-enumeration under another identity.
        shownId_ = id;
        changed = true;
    }
    return changed;
}

}  // namespace linux_testing
