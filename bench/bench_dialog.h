// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <streambuf>

#include "app/quill_pcisp_dlg.h"
#include "bench/banner_outcome.h"
#include "platform/headless/headless_window_system.h"
#include "res/embedded_resources.h"
#include "res/resource.h"
#include "sim/simulated_device_system.h"

namespace bench {

// An output stream that keeps nothing: the printer's own work without a terminal behind it.
class Discard final : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The dialog on the headless host in virtual time, with the embedded images.
struct BenchDialog {
    platform::headless::HeadlessWindowSystem windows;
    sim::SimulatedDeviceSystem devices;
    res::EmbeddedResources resources;
    platform::Platform platform{windows, devices, resources};
    std::unique_ptr<CQuillPCISPDlg> dlg;
    events::EventFanOut events;
    BannerOutcome outcome;

    BenchDialog() {
        windows.watchDevices(devices);
        windows.addObserver(&outcome);
    }
    void start() {
        dlg = std::make_unique<CQuillPCISPDlg>(platform, &events);
        windows.open(*dlg);
    }
    // Presses Update F/W; outcome.complete() then tells whether the update ended on
    // "Update complete!".
    void pressUpdate() {
        outcome.pressed();
        windows.click(IDC_UPDATE_FW);
    }
};

}  // namespace bench
