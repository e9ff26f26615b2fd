// SPDX-License-Identifier: Apache-2.0
#pragma once

// The dialog in a real Qt window (drawn offscreen by the benchmarks' entry), on an empty
// simulated bus, as the window benchmarks use it.
#include "app/quill_pcisp_dlg.h"
#include "platform/qt/qt_window_system.h"
#include "res/embedded_resources.h"
#include "sim/simulated_device_system.h"

namespace bench {

struct BenchWindow {
    BenchWindow() {
        windows.watchDevices(devices);
        windows.open(dlg);
    }

    sim::SimulatedDeviceSystem devices;
    res::EmbeddedResources resources;
    platform::qt::QtWindowSystem windows;
    platform::Platform platform{windows, devices, resources};
    CQuillPCISPDlg dlg{platform};
};

}  // namespace bench
