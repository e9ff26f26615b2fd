// SPDX-License-Identifier: Apache-2.0
#include "frontend/open_watch.h"

namespace frontend {

platform::DeviceHandle OpenWatch::open(const std::string& path) {
    return tell(path, devices_.open(path));
}

platform::DeviceHandle OpenWatch::openClassified(const std::string& path,
                                                 const platform::ClassifiedDisk& disk) {
    return tell(path, devices_.openClassified(path, disk));
}

// Both open and openClassified pass their result through here, so either kind of open is reported
// the same way.
platform::DeviceHandle OpenWatch::tell(const std::string& path, platform::DeviceHandle handle) {
    // A failed open goes back unreported; a valid handle is reported before it returns, and an
    // empty callback is skipped.
    if (handle.valid() && opened_) opened_(path);
    return handle;
}

}  // namespace frontend
