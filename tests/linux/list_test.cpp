// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "frontend/product_list.h"
#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"

namespace linux_testing {
namespace {

// On real sysfs data: the product among other disks is listed with its node, and no node is
// opened.
TEST(ProductListOnSysfs, ListsTheProductAndOpensNothing) {
    MockTestbed bed;
    MockDisk product = bed.addUsbDisk(Usb("4d7b", "1b40", "M0210", "usb-storage", "0", 250));
    bed.addUsbDisk(Usb("0781", "5567", "4C530001", "usb-storage", "0", 251));
    bed.addSataDisk(252);
    LinuxDialog harness;

    auto products = frontend::ListProducts(harness.devices);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].node, product.devnode);
    EXPECT_EQ(products[0].location, CodeLocation::MaskCode);
    EXPECT_EQ(products[0].serial, "M0210");
    EXPECT_TRUE(harness.opened.empty());
}

}  // namespace
}  // namespace linux_testing
