// SPDX-License-Identifier: Apache-2.0
#include "linux/mock_testbed.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <string>

namespace linux_testing {

namespace {

// Writes the udev records for a SCSI host, target, device and generic node, all numbered from `n`,
// appends their device paths to `devpaths` in that order and returns the node's path; for example,
// n = 250 gives host250/target250:0:0/250:0:0:0/scsi_generic/sg250.
std::string scsiChain(const std::string& above, int n, const std::string& type,
                      std::vector<std::string>& devpaths, std::string& record) {
    std::string num = std::to_string(n);
    std::string host = above + "/host" + num;
    std::string target = host + "/target" + num + ":0:0";
    std::string device = target + "/" + num + ":0:0:0";
    std::string sg = device + "/scsi_generic/sg" + num;
    record += "P: " + host + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_host\n\n";
    record += "P: " + target + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_target\n\n";
    record +=
        "P: " + device + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\nA: type=" + type + "\n\n";
    // SCSI generic nodes are character devices of major 21, minor the node's number.
    record += "P: " + sg + "\nN: sg" + num + "\nE: SUBSYSTEM=scsi_generic\nE: DEVNAME=/dev/sg" +
              num + "\nE: MAJOR=21\nE: MINOR=" + num + "\nA: dev=21:" + num + "\n\n";
    // The order is relied on: addLun takes the target as the fourth path of a USB disk, and remove
    // walks the paths backwards so children go before parents.
    devpaths.insert(devpaths.end(), {host, target, device, sg});
    return sg;
}

}  // namespace

UsbDiskLayout Usb(std::string idVendor, std::string idProduct, std::string serial,
                  std::string driver, std::string scsiType, int number) {
    UsbDiskLayout layout;
    layout.number = number;
    layout.idVendor = std::move(idVendor);
    layout.idProduct = std::move(idProduct);
    layout.serial = std::move(serial);
    layout.driver = std::move(driver);
    layout.scsiType = std::move(scsiType);
    return layout;
}

MockTestbed::MockTestbed() : testbed_(umockdev_testbed_new()) {}

MockTestbed::~MockTestbed() {
    g_object_unref(testbed_);
}

namespace {

constexpr const char* kRootHub = "/devices/pci0000:00/0000:00:14.0/usb1";

// Each USB device added gets a number of its own, as the kernel numbers a bus's devices; across
// test beds too, since the tests of one process share their lock folder.
int NextDeviceNumber() {
    // The counter is static and never reset, so no two USB devices added in one process share a
    // devnum, even across testbeds.
    static int next = 2;
    return next++;
}

// The device path of the USB device at `port`: each hub's device holds the ones on its ports.
std::string usbDevicePath(const std::string& port) {
    std::string path = kRootHub;
    // Each dot closes a hub level; for port "1-1.2" the first dot appends "/1-1", and the final
    // append adds "/1-1.2" under the root hub.
    for (auto dot = port.find('.'); dot != std::string::npos; dot = port.find('.', dot + 1))
        path.append("/").append(port, 0, dot);
    return path.append("/").append(port);
}

}  // namespace

// A hub gets only its USB device record, with no interface or SCSI chain; a rejected record fails
// the test but the run goes on.
void MockTestbed::addUsbHub(const std::string& port) {
    std::string record = "P: " + usbDevicePath(port) +
                         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1d6b\n"
                         "A: idProduct=0002\nA: bDeviceClass=09\n\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        ADD_FAILURE() << "mocked sysfs rejected the hub: " << (error ? error->message : "?");
        g_clear_error(&error);
    }
}

MockDisk MockTestbed::addUsbDisk(const UsbDiskLayout& layout, const std::string& usbPort) {
    // With no port given, the disk's number is the port: number 250 gives "1-250" and interface
    // "1-250:1.0".
    std::string port = usbPort.empty() ? "1-" + std::to_string(layout.number) : usbPort;
    std::string usb = usbDevicePath(port);
    std::string interface = usb + "/" + port + ":1.0";
    std::string record =
        "P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=" + layout.idVendor +
        "\nA: idProduct=" + layout.idProduct + "\nA: devnum=" + std::to_string(NextDeviceNumber()) +
        "\n";
    // A record line holds printable UTF-8 only: any other serial is written into the attribute
    // once the device is there.
    bool lineEnds = std::any_of(layout.serial.begin(), layout.serial.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F;
    });
    if (!layout.serial.empty()) record += "A: serial=" + (lineEnds ? "-" : layout.serial) + "\n";
    record += "\nP: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n";
    if (!layout.driver.empty()) {
        // From the interface up to /sys: one level per element of its device path.
        std::string up;
        // The driver link lies in the interface's folder, so one "../" per slash of its path
        // reaches /sys; an interface path with six slashes gets six.
        for (char c : interface)
            if (c == '/') up += "../";
        record += "L: driver=" + up + "bus/usb/drivers/" + layout.driver + "\n";
    }
    record += "\n";
    std::vector<std::string> devpaths{usb, interface};
    // The returned node path is not needed here: it is already the last of the six paths in
    // `devpaths`.
    scsiChain(interface, layout.number, layout.scsiType, devpaths, record);
    MockDisk disk = addRecord(std::move(devpaths), record, layout.number);
    if (lineEnds)
        umockdev_testbed_set_attribute(testbed_, disk.syspaths.front().c_str(), "serial",
                                       layout.serial.c_str());
    return disk;
}

MockDisk MockTestbed::addLun(const MockDisk& disk, int lun, const std::string& scsiType,
                             int number) {
    // The disk's paths run USB device, interface, host, target, device, node.
    std::string target = disk.syspaths.at(3).substr(std::string("/sys").size());
    // The seven characters of "/target" are skipped, so ".../target250:0:0" leaves "250:0:0";
    // dropping its last ":0" and adding ":0:<lun>" gives 250:0:0:1 for lun 1.
    std::string address = target.substr(target.rfind("/target") + 7);
    std::string device =
        target + "/" + address.substr(0, address.rfind(':')) + ":0:" + std::to_string(lun);
    std::string num = std::to_string(number);
    std::string sg = device + "/scsi_generic/sg" + num;
    std::string record =
        "P: " + device + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\nA: type=" + scsiType +
        "\n\nP: " + sg + "\nN: sg" + num + "\nE: SUBSYSTEM=scsi_generic\nE: DEVNAME=/dev/sg" + num +
        "\nE: MAJOR=21\nE: MINOR=" + num + "\nA: dev=21:" + num + "\n\n";
    // The returned disk holds only the new SCSI device and its node, so removing it leaves the
    // first disk in place.
    return addRecord({device, sg}, record, number);
}

MockDisk MockTestbed::addSataDisk(int number) {
    // A SATA disk has no USB device above it, so its four paths begin at the host and its SCSI
    // type is "0".
    std::string port = "/devices/pci0000:00/0000:00:01.1/ata" + std::to_string(number);
    std::string record;
    std::vector<std::string> devpaths;
    scsiChain(port, number, "0", devpaths, record);
    return addRecord(std::move(devpaths), record, number);
}

// The node is named from `number`, the same number scsiChain and addLun put in the record; a
// rejected record fails the test, yet the disk is still returned.
MockDisk MockTestbed::addRecord(std::vector<std::string> devpaths, const std::string& record,
                                int number) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        ADD_FAILURE() << "mocked sysfs rejected: " << (error ? error->message : "?");
        g_clear_error(&error);
    }
    MockDisk disk;
    for (auto& path : devpaths) disk.syspaths.push_back("/sys" + path);
    disk.devnode = "/dev/sg" + std::to_string(number);
    return disk;
}

void MockTestbed::announceChange(const MockDisk& disk) {
    umockdev_testbed_uevent(testbed_, disk.sgSyspath().c_str(), "change");
}

// Attributes change in place on the USB device, the first path, with no uevent sent; the serial is
// written even when empty.
void MockTestbed::swapUsbIdentity(const MockDisk& disk, const UsbDiskLayout& layout) {
    const char* usb = disk.syspaths.front().c_str();
    umockdev_testbed_set_attribute(testbed_, usb, "idVendor", layout.idVendor.c_str());
    umockdev_testbed_set_attribute(testbed_, usb, "idProduct", layout.idProduct.c_str());
    umockdev_testbed_set_attribute(testbed_, usb, "serial", layout.serial.c_str());
}

void MockTestbed::remove(const MockDisk& disk) {
    // The removal is announced while every device still exists, then the devices go deepest first.
    umockdev_testbed_uevent(testbed_, disk.sgSyspath().c_str(), "remove");
    for (auto it = disk.syspaths.rbegin(); it != disk.syspaths.rend(); ++it)
        umockdev_testbed_remove_device(testbed_, it->c_str());
}

}  // namespace linux_testing
