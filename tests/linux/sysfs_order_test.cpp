// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "platform/linux/disk_interface_snapshot.h"

namespace {

using platform::linux_backend::compareSyspaths;

// Disks are listed in libudev's order, which compares paths element by element; a plain string
// comparison would put a disk behind a hub port ("1-2.1") before the one on the port itself.
TEST(SysfsOrder, ComparesElementByElement) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"/sys/devices/usb1/1-2/1-2:1.0/host5", "/sys/devices/usb1/1-2.1/1-2.1:1.0/host6", -1},
        {"/sys/devices/usb1/1-2", "/sys/devices/usb1/1-2/1-2:1.0", -1},
        {"/sys/devices/pci0000:00/0000:00:14.0", "/sys/devices/pci0000:00/0000:00:01.1", 1},
        {"/sys/devices/host10/target10:0:0", "/sys/devices/host9/target9:0:0", -1},
        {"/sys/devices/usb1/1-2", "/sys/devices/usb1/1-2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int order = compareSyspaths(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.sign);
        int reverse = compareSyspaths(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
}

}  // namespace
