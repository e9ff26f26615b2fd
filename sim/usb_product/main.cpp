// SPDX-License-Identifier: Apache-2.0
// The product on a real USB bus: a FunctionFS mass-storage device whose vendor commands the
// simulated product answers, leaving and rejoining the bus whenever the product restarts.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "sim/fault_injection.h"
#include "sim/scenario.h"
#include "sim/usb_product/usb_disk_device.h"

// Parses the options and builds the USB disk device. In product mode it attaches the scenario's
// product and its faults. It then runs until a signal and prints the final state.
int main(int argc, char** argv) {
    CLI::App app{
        "Serves the simulated product, or a foreign disk, to the host through a USB device "
        "controller. Ends on SIGTERM or SIGINT with its final state on stdout; SIGUSR1 powers "
        "the product on again after it lost power."};
    usb_product::UsbDiskDevice::Setup setup;
    std::string scenario;
    std::vector<std::string> faults;
    std::uint64_t restartDelayMs = 3000;
    bool foreign = false;
    app.add_option("--scenario", scenario, "the product's state at start");
    app.add_option("--fault", faults, "CMD:KIND[:COUNT], as for quill-pcisp --fault");
    app.add_option("--restart-delay-ms", restartDelayMs, "how long a restart keeps it away");
    app.add_flag("--foreign", foreign, "a plain disk of another maker instead of the product");
    app.add_option("--udc", setup.udc, "the USB device controller (default: the first one)");
    app.add_option("--name", setup.name, "the gadget's name in configfs");
    app.add_flag("--log-commands", setup.logCommands, "log each command and its status");
    CLI11_PARSE(app, argc, argv);

    // Exactly one of the two options must be given; both or neither exit with 64, as do a bad
    // scenario or fault below.
    if (foreign == !scenario.empty()) {
        std::cerr << "give either --scenario or --foreign\n";
        return 64;
    }
    // The device is built first, because makeScenario needs its bus and scheduler.
    usb_product::UsbDiskDevice device(setup, {0x0525, 0xA4A5, "FOREIGN0001"});
    if (!foreign) {
        sim::ProductOptions options;
        options.restartDelayMs = restartDelayMs;
        options.diskPath = "usb";
        std::string error;
        auto product =
            sim::makeScenario(scenario, device.bus(), device.scheduler(), error, options);
        // There are two failures: no result, with the reason in error, or a scenario that holds no
        // product.
        if (!product || !*product) {
            std::cerr << (product ? "the scenario has no product" : error) << "\n";
            return 64;
        }
        // Each --fault is parsed and added in order. The first bad one exits with 64 before the
        // device runs.
        for (const auto& text : faults) {
            auto fault = sim::parseFault(text, error);
            if (!fault) {
                std::cerr << error << "\n";
                return 64;
            }
            (*product)->faults().add(*fault);
        }
        device.setProduct(*product);
    }
    // run's result becomes the exit status. Logs go to stderr, so stdout carries only the final
    // state.
    int status = device.run(std::cerr);
    device.printState(std::cout);
    return status;
}
