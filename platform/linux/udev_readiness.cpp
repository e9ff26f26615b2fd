// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/udev_readiness.h"

#include <unistd.h>

#include "platform/linux/sysfs_reads.h"

namespace platform::linux_backend {

bool UdevReadiness::ready(const std::string& syspath) const {
    if (databasePath_.empty()) return true;
    // The "dev" attribute is the node's number as major:minor, the form the entry is named in.
    auto number = readSysfsAttribute(syspath + "/dev");
    if (!number || number->empty()) return false;
    return ::access((databasePath_ + "/c" + *number).c_str(), F_OK) == 0;
}

}  // namespace platform::linux_backend
