// SPDX-License-Identifier: Apache-2.0
// quill-pcisp: the tool's window, or with --headless the same dialog on the terminal. The
// executable itself links no Qt: the window front-end is a module loaded only for a window.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <variant>

#include "frontend/chosen_run.h"
#include "frontend/headless_run.h"
#include "frontend/line_run.h"
#include "frontend/options.h"
#include "frontend/product_list.h"
#include "frontend/recording.h"
#include "frontend/replay_run.h"
#include "frontend/window_loader.h"
#include "platform/linux/linux_device_system.h"
#include "platform/qt/display_check.h"
#include "platform/stop_signals.h"
#include "sim/simulated_device_system.h"

int main(int argc, char** argv) {
    auto parsed = frontend::ParseOptions(argc, argv, std::cout, std::cerr);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const frontend::Options& options = std::get<frontend::Options>(parsed);

    if (options.list) {
        if (options.scenario) {
            sim::SimulatedDeviceSystem bus;
            return frontend::RunList(options, bus, &bus, std::cout, std::cerr);
        }
        platform::linux_backend::LinuxDeviceSystem devices;
        return frontend::RunList(options, devices, nullptr, std::cout, std::cerr);
    }
    // A run that can update the product goes on to its outcome when its terminal closes or the
    // reader of its output goes away: a hang-up and a broken pipe are ignored, and what can no
    // longer be printed is dropped. Only SIGINT and SIGTERM stop it, between two requests.
    // Other runs end on them as any program does.
    if (options.update || !options.headless) platform::ignoreHangUps();
    if (!options.headless) {
        if (options.update) {
            std::cerr << "quill-pcisp: --update runs on the terminal; add --headless\n";
            return frontend::kExitBadCommandLine;
        }
        // Without a display there is no point in loading the window at all.
        if (auto status = platform::qt::checkDisplay(false, std::cerr)) return *status;
        return frontend::RunWindowModule(argc, argv, std::cerr);
    }
    // A person watching the terminal gets a live status line; scripts and pipes get the lines
    // alone.
    // A terminal that cannot erase a line gets no status line.
    const char* term = std::getenv("TERM");
    const bool liveStatus = !options.json && ::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO) &&
                            !(term != nullptr && std::string_view(term) == "dumb");
    if (options.replay) return frontend::RunReplay(options, std::cout, std::cerr, liveStatus);
    // With --record, the run goes through a recorder in front of the devices.
    auto run = [&](platform::DeviceSystem& real, sim::SimulatedDeviceSystem* bus) {
        return frontend::WithRecording(options, real, bus, std::cerr, [&](auto& devices) {
            if (options.all) return frontend::RunLine(options, devices, bus, std::cout, std::cerr);
            if (options.device || options.serial)
                return frontend::RunChosen(options, devices, bus, std::cout, std::cerr, liveStatus);
            return frontend::RunHeadless(options, devices, bus, std::cout, std::cerr, liveStatus);
        });
    };
    if (options.scenario) {
        sim::SimulatedDeviceSystem bus;
        return run(bus, &bus);
    }
    platform::linux_backend::LinuxDeviceSystem devices;
    return run(devices, nullptr);
}
