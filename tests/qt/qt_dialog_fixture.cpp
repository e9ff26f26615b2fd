// SPDX-License-Identifier: Apache-2.0
#include "qt/qt_dialog_fixture.h"

#include "platform/qt/banner_button.h"
#include "res/resource.h"
#include "res/templates.h"

namespace qt_testing {

// devices is declared before windows, so it already exists when windows starts watching it here.
QtDialogFixture::QtDialogFixture(platform::qt::QtWindowOptions options) : windows(options) {
    windows.watchDevices(devices);
}

QtDialogFixture::~QtDialogFixture() = default;

CQuillPCISPDlg& QtDialogFixture::start() {
    // Each call replaces any earlier dialog with a new one built over the same platform.
    dlg_ = std::make_unique<CQuillPCISPDlg>(platform);
    windows.open(*dlg_);
    return *dlg_;
}

std::string QtDialogFixture::banner() {
    auto* button = qobject_cast<platform::qt::BannerButton*>(window().control(IDC_BANNER));
    // The result is empty if the banner control is missing or is not a BannerButton.
    return button ? std::string(res::bannerText(button->pictureId())) : std::string();
}

}  // namespace qt_testing
