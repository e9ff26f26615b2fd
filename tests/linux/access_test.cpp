// SPDX-License-Identifier: Apache-2.0
// Access to a product's node: udev must have finished setting the node up before the tool
// looks at it, and a user who may not open it gets one reason and the status that says so.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/headless_run.h"
#include "frontend/product_list.h"
#include "linux/linux_dialog.h"
#include "linux/mock_testbed.h"
#include "linux/sg_responder.h"
#include "platform/device_failure.h"

namespace linux_testing {
namespace {

using platform::linux_backend::LinuxDeviceSystem;
using platform::linux_backend::LinuxDeviceSystemOptions;

// A folder that stands for udev's database: a node counts as set up once its entry is there.
class UdevDatabase {
  public:
    UdevDatabase() {
        char name[] = "/tmp/quill-udev-data.XXXXXX";
        if (::mkdtemp(name) != nullptr) path_ = name;
    }
    ~UdevDatabase() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    // udev has processed the sg node with this number.
    void record(int sgNumber) const {
        std::ofstream(path_ + "/c21:" + std::to_string(sgNumber)) << "I:1\n";
    }

  private:
    std::string path_;
};

// While a udev daemon runs, a node it has not processed yet is not there for discovery: not
// listed, not opened, nothing said. Once udev has recorded it, the next look finds it.
TEST(UdevSetUp, ANodeUdevHasNotProcessedIsNotThereYet) {
    MockTestbed bed;
    MockDisk disk = bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001"));
    SgResponder responder(bed.get(), disk.devnode);
    UdevDatabase database;
    ASSERT_FALSE(database.path().empty());
    LinuxDeviceSystemOptions options;
    options.udevControlPath = "/";  // there: a udev daemon runs
    options.udevDatabasePath = database.path();
    LinuxDialog harness(options);

    EXPECT_TRUE(frontend::ListProducts(harness.devices).empty());
    CQuillPCISPDlg& dlg = harness.start();
    EXPECT_EQ(harness.logLines(), std::vector<std::string>{"USB device not found!"});
    EXPECT_TRUE(harness.opened.empty());
    EXPECT_TRUE(harness.diagnostics.empty());

    database.record(250);
    ASSERT_EQ(frontend::ListProducts(harness.devices).size(), 1u);
    EXPECT_EQ(dlg.USBFound(), 0x1B41);
    EXPECT_EQ(harness.opened, std::vector<std::string>{disk.devnode});
    EXPECT_EQ(harness.logLines().back(), "USB device found!");
    EXPECT_TRUE(harness.diagnostics.empty());
}

// Without a udev daemon nothing sets nodes up: a node is there as the kernel made it.
TEST(UdevSetUp, WithoutADaemonEveryNodeIsThere) {
    MockTestbed bed;
    bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001"));
    UdevDatabase database;  // empty
    LinuxDeviceSystemOptions options;
    options.udevControlPath = "/nonexistent/udev/control";
    options.udevDatabasePath = database.path();
    LinuxDialog harness(options);
    EXPECT_EQ(frontend::ListProducts(harness.devices).size(), 1u);
}

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs `run` in a child process as a user who may not open the mocked node: as nobody when
// this is root (a mocked node belongs to root, mode 0600), else as this user with the node's
// mode cleared. The child's runs come back through a pipe.
std::vector<Ran> RunWithoutAccess(const MockTestbed& bed, const MockDisk& disk,
                                  const std::function<std::vector<Ran>()>& run) {
    gchar* rootDir = umockdev_testbed_get_root_dir(bed.get());  // ours to free
    std::string root = rootDir;
    g_free(rootDir);
    // The testbed's folder is the creator's alone; the user must be able to read sysfs in it,
    // and to reach the socket umockdev hands each open of a mocked node to.
    ::chmod(root.c_str(), 0755);
    ::chmod((root + "/ioctl/_default").c_str(), 0777);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        bool dropped = true;
        if (::geteuid() == 0) {
            dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                      ::setresuid(65534, 65534, 65534) == 0;
        } else {
            // The path in the testbed is a link to the node; chmod follows it.
            dropped = ::chmod((root + disk.devnode).c_str(), 0) == 0;
        }
        if (!dropped) ::_exit(2);
        std::string message;
        for (const Ran& ran : run()) {
            message += std::to_string(ran.status) + '\0' + ran.out + '\0' + ran.err + '\0';
        }
        const char* at = message.data();
        std::size_t left = message.size();
        while (left > 0) {
            ssize_t n = ::write(pipeFds[1], at, left);
            if (n <= 0) ::_exit(3);
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    ::close(pipeFds[0]);
    int wait = 0;
    ::waitpid(child, &wait, 0);
    EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << "child ended with " << wait;
    std::vector<Ran> runs;
    std::vector<std::string> fields;
    for (std::size_t start = 0, end; (end = message.find('\0', start)) != std::string::npos;
         start = end + 1)
        fields.push_back(message.substr(start, end - start));
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3)
        runs.push_back({std::stoi(fields[i]), fields[i + 1], fields[i + 2]});
    return runs;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A user the system refuses the node (the open fails with EACCES for real): --update ends at
// once with 77 and one reason on stderr, --json's outcome says no-access, and --list shows the
// product marked.
TEST(WithoutAccess, UpdateEndsWithNoAccessAndListMarksTheProduct) {
    MockTestbed bed;
    MockDisk disk = bed.addUsbDisk(Usb("4d7b", "1b41", "PROT0001"));
    auto runs = RunWithoutAccess(bed, disk, [] {
        std::vector<Ran> runs;
        LinuxDeviceSystemOptions options;
        options.udevDatabasePath.clear();
        options.lockDirectory.clear();
        options.monitorEvents = false;
        for (int kind = 0; kind < 3; ++kind) {
            LinuxDeviceSystem devices(options);
            frontend::Options cli;
            cli.headless = true;
            cli.update = kind != 2;
            cli.json = kind == 1;
            cli.tickMs = 5;
            std::ostringstream out, err;
            Ran ran;
            ran.status = kind == 2 ? frontend::RunList(cli, devices, nullptr, out, err)
                                   : frontend::RunHeadless(cli, devices, nullptr, out, err);
            ran.out = out.str();
            ran.err = err.str();
            runs.push_back(ran);
        }
        return runs;
    });
    ASSERT_EQ(runs.size(), 3u);
    const std::string reason =
        "quill-pcisp: " + disk.devnode + ": " + platform::kPermissionDeniedReason + "\n";

    const Ran& text = runs[0];
    EXPECT_EQ(text.status, 77) << text.out << text.err;
    EXPECT_EQ(text.err, reason);
    auto lines = Lines(text.out);
    std::vector<std::string> log;
    for (const std::string& line : lines)
        if (line.rfind("== ", 0) != 0) log.push_back(line);
    EXPECT_EQ(
        log, (std::vector<std::string>{"VID:4D7B PID:1B41", "SN:PROT0001",
                                       "Open Ostrel USB device failed.", "USB device not found!"}));

    const Ran& json = runs[1];
    EXPECT_EQ(json.status, 77);
    EXPECT_EQ(json.err, reason);
    auto events = Lines(json.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), R"({"v":2,"event":"outcome","status":77,"outcome":"no-access"})");

    const Ran& list = runs[2];
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out,
              disk.devnode + "  Protect_Code  VID:4D7B PID:1B41  no access  SN:PROT0001\n");
    EXPECT_EQ(list.err, reason);
}

}  // namespace
}  // namespace linux_testing
