// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "sim/eflash.h"

namespace usb_product {

// One line on what a memory holds: "erased", "protected loader", "damaged", or
// "firmware <version> <name>" for intact firmware.
std::string memorySummary(const sim::EFlash& memory);

}  // namespace usb_product
