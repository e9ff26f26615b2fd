// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace usb_product {

// A USB gadget in configfs with one configuration holding one FunctionFS function. Removed
// again (unbound, links and folders deleted) when destroyed.
class ConfigfsGadget {
  public:
    // Creates /sys/kernel/config/usb_gadget/<name> and its function "ffs.<name>"; null with
    // the reason in `error` when configfs refuses.
    static std::unique_ptr<ConfigfsGadget> create(const std::string& name, std::string& error);
    ~ConfigfsGadget();
    ConfigfsGadget(const ConfigfsGadget&) = delete;
    ConfigfsGadget& operator=(const ConfigfsGadget&) = delete;

    // The name to mount the function's FunctionFS instance by.
    const std::string& functionName() const { return name_; }

    // Only while unbound.
    bool setIdentity(std::uint16_t vendorId, std::uint16_t productId, const std::string& serial,
                     std::string& error);
    // Attaches the gadget to the bus of `udc`: the host sees a device plugged in.
    bool bind(const std::string& udc, std::string& error);
    // Detaches it: the host sees the device leave.
    bool unbind(std::string& error);
    bool bound() const { return bound_; }

    // The first USB device controller the system has, or empty.
    static std::string firstUdc();

  private:
    explicit ConfigfsGadget(std::string name);
    std::string path(const std::string& relative) const;

    std::string name_;
    std::string root_;
    bool bound_ = false;
};

}  // namespace usb_product
