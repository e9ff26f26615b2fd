// SPDX-License-Identifier: Apache-2.0
#include "sim/usb_product/configfs_gadget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace usb_product {

namespace {

const char* const kGadgetRoot = "/sys/kernel/config/usb_gadget/";

// Opens, writes the whole text and closes. A failed close counts as a failure, because buffered
// data reaches configfs only on flush. errno is saved after fwrite because fclose may overwrite
// it, and the saved value is used when errno ends up zero.
bool writeFile(const std::string& file, const std::string& text, std::string& error) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    // configfs takes the value in one write.
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    int saved = errno;
    written = std::fclose(out) == 0 && written;
    if (!written) error = file + ": " + std::strerror(errno ? errno : saved);
    return written;
}

bool makeDir(const std::string& dir, std::string& error) {
    // A folder that already exists counts as success, so create also works over an existing gadget
    // folder.
    if (::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return true;
    error = dir + ": " + std::strerror(errno);
    return false;
}

std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

}  // namespace

// Only builds root_ from kGadgetRoot and the name. Nothing is created in configfs until create
// runs its steps.
ConfigfsGadget::ConfigfsGadget(std::string name)
    : name_(std::move(name)), root_(kGadgetRoot + name_) {}

std::string ConfigfsGadget::path(const std::string& relative) const {
    return root_ + "/" + relative;
}

std::unique_ptr<ConfigfsGadget> ConfigfsGadget::create(const std::string& name,
                                                       std::string& error) {
    std::unique_ptr<ConfigfsGadget> gadget(new ConfigfsGadget(name));
    const std::string function = "functions/ffs." + name;
    // Each step needs its parent folder, so the order matters. The && chain stops at the first
    // failure, whose reason is in error. Returning null then destroys the gadget, and its
    // destructor removes what was already made.
    bool made = makeDir(gadget->root_, error) && makeDir(gadget->path("strings/0x409"), error) &&
                writeFile(gadget->path("strings/0x409/manufacturer"), "Quill", error) &&
                writeFile(gadget->path("strings/0x409/product"), "Quill USB disk", error) &&
                writeFile(gadget->path("bcdUSB"), "0x0200", error) &&
                makeDir(gadget->path("configs/c.1"), error) &&
                makeDir(gadget->path("configs/c.1/strings/0x409"), error) &&
                writeFile(gadget->path("configs/c.1/strings/0x409/configuration"), "Disk", error) &&
                writeFile(gadget->path("configs/c.1/MaxPower"), "100", error) &&
                makeDir(gadget->path(function), error);
    if (!made) return nullptr;
    const std::string link = gadget->path("configs/c.1/ffs." + name);
    // The link puts the function into configuration c.1. A link that already exists is accepted.
    if (::symlink(gadget->path(function).c_str(), link.c_str()) != 0 && errno != EEXIST) {
        error = link + ": " + std::strerror(errno);
        return nullptr;
    }
    return gadget;
}

// Undoes create in reverse: unbind, remove the link, then remove the innermost folders before
// their parents, since only empty folders can be removed. Failures are ignored.
ConfigfsGadget::~ConfigfsGadget() {
    std::string ignored;
    if (bound_) unbind(ignored);
    ::unlink(path("configs/c.1/ffs." + name_).c_str());
    ::rmdir(path("configs/c.1/strings/0x409").c_str());
    ::rmdir(path("configs/c.1").c_str());
    ::rmdir(path("functions/ffs." + name_).c_str());
    ::rmdir(path("strings/0x409").c_str());
    ::rmdir(root_.c_str());
}

bool ConfigfsGadget::setIdentity(std::uint16_t vendorId, std::uint16_t productId,
                                 const std::string& serial, std::string& error) {
    // IDs are written as four hex digits, e.g. 0x0525 gives "0x0525".
    return writeFile(path("idVendor"), hex4(vendorId), error) &&
           writeFile(path("idProduct"), hex4(productId), error) &&
           writeFile(path("strings/0x409/serialnumber"), serial, error);
}

bool ConfigfsGadget::bind(const std::string& udc, std::string& error) {
    // bound_ is set only after the UDC write succeeds, so the destructor unbinds only a gadget
    // that was actually attached.
    if (!writeFile(path("UDC"), udc, error)) return false;
    bound_ = true;
    return true;
}

bool ConfigfsGadget::unbind(std::string& error) {
    // Writing an empty line to UDC detaches the gadget. If the write fails, bound_ stays true, so
    // the destructor tries again.
    if (!writeFile(path("UDC"), "\n", error)) return false;
    bound_ = false;
    return true;
}

// Picks the smallest name by string order, so the result does not depend on listing order. With
// the error_code overload, a missing /sys/class/udc yields an empty result instead of throwing.
std::string ConfigfsGadget::firstUdc() {
    std::error_code failed;
    std::string first;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/udc", failed)) {
        std::string name = entry.path().filename().string();
        if (first.empty() || name < first) first = name;
    }
    return first;
}

}  // namespace usb_product
