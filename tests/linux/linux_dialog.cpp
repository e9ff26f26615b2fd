// SPDX-License-Identifier: Apache-2.0
#include "linux/linux_dialog.h"
#include "platform/log_text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "res/resource.h"

namespace linux_testing {

namespace {

// The port locks of this test process: its own folder, so that test processes running at the
// same time, or a real copy of the tool, never meet each other's locks.
class TestLockFolder {
  public:
    TestLockFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-locks-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TestLockFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

platform::linux_backend::LinuxDeviceSystemOptions LinuxDialog::withRecorders(
    platform::linux_backend::LinuxDeviceSystemOptions options, LinuxDialog& self) {
    static TestLockFolder locks;
    if (options.lockDirectory == platform::linux_backend::LinuxDeviceSystemOptions{}.lockDirectory)
        options.lockDirectory = locks.path();
    // udev's database is not in the testbed: a mocked node is set up as soon as it is there,
    // unless a test gives a database of its own.
    if (options.udevDatabasePath ==
        platform::linux_backend::LinuxDeviceSystemOptions{}.udevDatabasePath)
        options.udevDatabasePath.clear();
    if (!options.diagnostics)
        options.diagnostics = [&self](const platform::DeviceFailure& failure) {
            self.diagnostics.push_back(failure.text);
            self.failureKinds.push_back(failure.kind);
        };
    auto open = options.openNode;
    if (!open) open = [](const char* path, int flags) { return ::open(path, flags); };
    options.openNode = [&self, open](const char* path, int flags) {
        self.opened.push_back(path);
        int fd = open(path, flags);
        if (fd >= 0) self.nodeOf_[fd] = path;
        return fd;
    };
    // A mocked node opens as a pseudo-terminal, so fstat() cannot tell which device it is.
    // Its path can: umockdev gives it the device number of the mocked device that has it now.
    if (!options.statNode)
        options.statNode = [&self](int fd, struct stat* status) {
            auto node = self.nodeOf_.find(fd);
            if (node == self.nodeOf_.end()) {
                errno = EBADF;
                return -1;
            }
            return ::stat(node->second.c_str(), status);
        };
    return options;
}

LinuxDialog::LinuxDialog(platform::linux_backend::LinuxDeviceSystemOptions options)
    : devices(withRecorders(std::move(options), *this)) {
    windows.watchDevices(devices);
}

LinuxDialog::~LinuxDialog() = default;

CQuillPCISPDlg& LinuxDialog::start() {
    dlg_ = std::make_unique<CQuillPCISPDlg>(platform, &events);
    windows.open(*dlg_);
    return *dlg_;
}

CQuillPCISPDlg& LinuxDialog::startOnPort(const std::string& port) {
    hub_ = std::make_unique<platform::terminal::PortHub>(devices);
    view_ = std::make_unique<platform::terminal::PortView>(*hub_, port);
    // The hub hands each port's failures to its view: kept as on an unshared system.
    view_->setFailureListener([this](const platform::DeviceFailure& failure) {
        diagnostics.push_back(failure.text);
        failureKinds.push_back(failure.kind);
    });
    windows.watchDevices(*view_);
    portPlatform_ =
        std::make_unique<platform::Platform>(platform::Platform{windows, *view_, resources});
    dlg_ = std::make_unique<CQuillPCISPDlg>(*portPlatform_, &events);
    windows.open(*dlg_);
    return *dlg_;
}

CQuillPCISPDlg& LinuxDialog::startBound(const std::string& port) {
    bound_ = std::make_unique<platform::terminal::BoundPort>(devices, port);
    windows.watchDevices(*bound_);
    portPlatform_ =
        std::make_unique<platform::Platform>(platform::Platform{windows, *bound_, resources});
    dlg_ = std::make_unique<CQuillPCISPDlg>(*portPlatform_, &events);
    windows.open(*dlg_);
    return *dlg_;
}

std::vector<std::string> LinuxDialog::logLines() const {
    return platform::SplitCrLfLines(windows.mainWindow()->text(IDC_LOG));
}

void LinuxDialog::deliverDeviceEvents() {
    devices.processEvents();
    windows.processPending();
}

}  // namespace linux_testing
