// SPDX-License-Identifier: Apache-2.0
#include "frontend/open_watch.h"

namespace frontend {

platform::DeviceHandle OpenWatch::open(const std::string& path) {
    platform::DeviceHandle handle = devices_.open(path);
    if (handle.valid() && opened_) opened_(path);
    return handle;
}

}  // namespace frontend
