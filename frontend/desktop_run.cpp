// SPDX-License-Identifier: Apache-2.0
#include "frontend/desktop_run.h"

#include "app/quill_pcisp_app.h"
#include "frontend/simulation.h"
#include "frontend/window_stop.h"
#include "platform/qt/display_check.h"
#include "platform/qt/log_window.h"
#include "platform/qt/product_details.h"
#include "platform/qt/qt_runtime.h"
#include "platform/qt/qt_window_system.h"
#include "res/embedded_resources.h"

namespace frontend {

int RunDesktop(int& argc, char** argv, const Options& options, platform::DeviceSystem& devices,
               sim::SimulatedDeviceSystem* bus, std::ostream& err) {
    // The display is checked before the Qt runtime is built, so a missing display is refused
    // without starting Qt.
    if (auto status = platform::qt::checkDisplay(false, err)) return *status;
    platform::qt::QtRuntime runtime(argc, argv);
    return RunDesktopWindow(options, devices, bus, err);
}

int RunDesktopWindow(const Options& options, platform::DeviceSystem& devices,
                     sim::SimulatedDeviceSystem* bus, std::ostream& err) {
    platform::qt::QtWindowSystem windows({options.tickMs});
    // A stop made on the window system is what lets a signal end the window and be read back at
    // the end.
    WindowStop stop(windows);

    std::shared_ptr<sim::Product> product;
    if (options.scenario && bus != nullptr) {
        // The simulated product runs on the window's timer. A scenario that cannot start gives the
        // bad command line status.
        auto started = StartSimulation(options, *bus, windows, err);
        if (!started) return kExitBadCommandLine;
        product = *started;
    }
    if (product) {
        // Each action holds its own reference to the product, keeping it alive for as long as the
        // menu can call it.
        windows.addContextAction("Unplug", [product] { product->unplug(); });
        windows.addContextAction("Plug in", [product] { product->plugIn(); });
    }
    platform::qt::ProductDetails details;
    platform::qt::LogWindowActions logWindow(windows, details);
    windows.watchDevices(devices);

    res::EmbeddedResources resources;
    platform::Platform platform{windows, devices, resources};
    CQuillPCISPApp app(platform);
    // The log window's product details are told what the dialog finds.
    app.SetEvents(&details);
    app.InitInstance();
    // The simulated product is saved however the window ended: closed, or by a signal.
    bool saved = SaveSimulation(options, product, err);
    if (stop.signal() != 0) return 128 + stop.signal();
    return saved ? 0 : 1;
}

}  // namespace frontend
