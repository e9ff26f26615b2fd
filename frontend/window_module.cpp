// SPDX-License-Identifier: Apache-2.0
// The window front-end module: what quill-pcisp runs when it is not asked for the terminal.
#include "frontend/window_module.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <variant>

#include "frontend/desktop_run.h"
#include "frontend/line_window_run.h"
#include "frontend/options.h"
#include "frontend/window_loader.h"
#include "platform/linux/linux_device_system.h"
#include "sim/simulated_device_system.h"

namespace {

// Usage and parse output goes to `ignored` and is thrown away; errors go to stderr. When parsing
// yields a status instead of options, that status is the exit status.
int RunWindow(int argc, char** argv) {
    std::ostringstream ignored;
    auto parsed = frontend::ParseOptions(argc, argv, ignored, std::cerr);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const frontend::Options& options = std::get<frontend::Options>(parsed);
    // With a scenario, the simulated bus is both the device system and the bus pointer; otherwise
    // Linux devices are used and the bus is null. Either one lives on this stack for the whole
    // run.
    if (options.all) {
        if (options.scenario) {
            sim::SimulatedDeviceSystem bus;
            return frontend::RunLineWindow(argc, argv, options, bus, &bus, std::cout, std::cerr);
        }
        platform::linux_backend::LinuxDeviceSystem devices;
        return frontend::RunLineWindow(argc, argv, options, devices, nullptr, std::cout, std::cerr);
    }
    if (options.scenario) {
        sim::SimulatedDeviceSystem bus;
        return frontend::RunDesktop(argc, argv, options, bus, &bus, std::cerr);
    }
    platform::linux_backend::LinuxDeviceSystem devices;
    return frontend::RunDesktop(argc, argv, options, devices, nullptr, std::cerr);
}

}  // namespace

// Default visibility keeps this C-named symbol exported, so dlsym finds it under
// kWindowEntryPointName.
extern "C" __attribute__((visibility("default"))) int quill_pcisp_window_main(const char* version,
                                                                              int argc,
                                                                              char** argv) {
    // A null or different version string returns kExitNoWindow, 69, the same status the loader
    // uses when the module cannot be loaded.
    if (version == nullptr || std::strcmp(version, QUILL_VERSION) != 0) {
        std::cerr << "quill-pcisp: the window module is version " QUILL_VERSION
                     ", the tool version "
                  << (version ? version : "?")
                  << ".\nInstall the same version of both, or run with --headless to use the "
                     "terminal.\n";
        return frontend::kExitNoWindow;
    }
    // Exceptions are caught here, so none crosses the C entry point back into the loader; they end
    // the run with status 1.
    try {
        return RunWindow(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "quill-pcisp: " << e.what() << "\n";
        return 1;
    }
}
