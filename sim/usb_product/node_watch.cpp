// SPDX-License-Identifier: Apache-2.0
#include "sim/usb_product/node_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace usb_product {

namespace {

namespace fs = std::filesystem;

// Returns the first line of a sysfs attribute, or an empty string when the file cannot be read.
std::string readLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB device above a sysfs device: the first parent with an idVendor.
fs::path usbDeviceAbove(fs::path device) {
    std::error_code failed;
    // Symlinks are resolved first so that parent_path climbs the real device hierarchy. The walk
    // stops at the root, where has_relative_path is false, or on any filesystem error, and then
    // returns an empty path.
    for (device = fs::canonical(device, failed); !failed && device.has_relative_path();
         device = device.parent_path()) {
        if (fs::exists(device / "idVendor", failed)) return device;
    }
    return {};
}

}  // namespace

NodeWatch::NodeWatch(std::uint16_t vendorId, std::uint16_t productId, std::string serial)
    : vendorId_(vendorId), productId_(productId), serial_(std::move(serial)) {}

bool NodeWatch::tryWatch() {
    if (watching()) return true;
    char vendor[8];
    char product[8];
    // Each id becomes four lowercase hex digits, the form sysfs uses for idVendor and idProduct,
    // so 0x12ab becomes "12ab".
    std::snprintf(vendor, sizeof vendor, "%04x", vendorId_);
    std::snprintf(product, sizeof product, "%04x", productId_);
    std::error_code failed;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/sys/class/scsi_generic", failed)) {
        fs::path usb = usbDeviceAbove(entry.path() / "device");
        if (usb.empty() || readLine(usb / "idVendor") != vendor ||
            readLine(usb / "idProduct") != product || readLine(usb / "serial") != serial_)
            continue;
        // Each matching generic SCSI node is kept together with every block node listed under its
        // device.
        found.push_back("/dev/" + entry.path().filename().string());
        for (const auto& block : fs::directory_iterator(entry.path() / "device/block", failed))
            found.push_back("/dev/" + block.path().filename().string());
    }
    // The disk is complete once its block node is there too.
    if (found.size() < 2) return false;
    // Each attempt takes a fresh non-blocking descriptor. A failed attempt leaves nodes_ empty, so
    // watching() stays false and the next call starts over.
    inotify_ = platform::linux_backend::UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!inotify_.valid()) return false;
    for (const auto& node : found)
        if (::inotify_add_watch(inotify_.get(), node.c_str(), IN_OPEN) < 0) return false;
    nodes_ = std::move(found);
    return true;
}

void NodeWatch::readEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
        // The descriptor is non-blocking, so an empty queue ends the loop with a failed read
        // instead of waiting.
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) != 0) ++opens_;
            // Events vary in length: the fixed header plus len bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace usb_product
