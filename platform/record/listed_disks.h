// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>

#include "platform/device_system.h"
#include "platform/record/session.h"

namespace platform::record {

// Reads every disk of a set, each read on its own, as a listing records them.
Listing readListing(const DiskInterfaceSet* set);

// A disk interface set that serves a recorded listing.
std::unique_ptr<DiskInterfaceSet> setOf(const Listing& listing);

}  // namespace platform::record
