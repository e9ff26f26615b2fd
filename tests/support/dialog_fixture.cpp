// SPDX-License-Identifier: Apache-2.0
#include "support/dialog_fixture.h"
#include "platform/log_text.h"

#include "res/resource.h"
#include "res/templates.h"

namespace testing_support {

DialogFixture::DialogFixture() {
    // Device changes reach the window system from construction on, before start() builds the
    // dialog.
    windows.watchDevices(devices);
}

DialogFixture::~DialogFixture() = default;

CQuillPCISPDlg& DialogFixture::start() {
    // Each call builds a new dialog, replacing any earlier one; the dialog gets the event fan-out
    // here, which is why subscriptions must come first.
    dlg_ = std::make_unique<CQuillPCISPDlg>(platform, &events);
    windows.open(*dlg_);
    return *dlg_;
}

std::vector<std::string> DialogFixture::logLines() const {
    // This and the readers below go through the main window, so they need start() to have run.
    return platform::SplitCrLfLines(windows.mainWindow()->text(IDC_LOG));
}

std::string DialogFixture::banner() const {
    return std::string(res::bannerText(windows.mainWindow()->control(IDC_BANNER).bitmap));
}

bool DialogFixture::updateEnabled() const {
    return windows.mainWindow()->isEnabled(IDC_UPDATE_FW);
}

int DialogFixture::progress() const {
    return windows.mainWindow()->pos(IDC_PROGRESS);
}

sim::DiskEntry UsbDisk(std::string path, std::string parentId) {
    sim::DiskEntry entry;
    entry.path = std::move(path);
    entry.parentDeviceId = std::move(parentId);
    return entry;
}

}  // namespace testing_support
