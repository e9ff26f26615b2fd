// SPDX-License-Identifier: Apache-2.0
#include "linux/linux_dialog.h"
#include "platform/log_text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "res/resource.h"

namespace linux_testing {

platform::linux_backend::LinuxDeviceSystemOptions LinuxDialog::withRecorders(
    platform::linux_backend::LinuxDeviceSystemOptions options, LinuxDialog& self) {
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

std::vector<std::string> LinuxDialog::logLines() const {
    return platform::SplitCrLfLines(windows.mainWindow()->text(IDC_LOG));
}

void LinuxDialog::deliverDeviceEvents() {
    devices.processEvents();
    windows.processPending();
}

}  // namespace linux_testing
