// SPDX-License-Identifier: Apache-2.0
#include "frontend/chosen_run.h"

#include <memory>

#include "frontend/check_driver.h"
#include "frontend/headless_run.h"
#include "frontend/simulation.h"
#include "frontend/update_driver.h"
#include "frontend/visible_text.h"
#include "platform/headless/headless_window_system.h"
#include "platform/terminal/bound_port.h"
#include "platform/terminal/json_line.h"
#include "platform/terminal/terminal_waiter.h"
#include "sim/product.h"

namespace frontend {

namespace {

// "at /dev/sg3", "with serial 'X'" or both, as the options ask.
std::string Wanted(const Options& options) {
    std::string text;
    // With device "/dev/sg3" and serial "X" this gives "at /dev/sg3 with serial 'X'". Each value
    // is made visible first.
    if (options.device) text = "at " + VisibleText(*options.device);
    if (options.device && options.serial) text += " ";
    if (options.serial) text += "with serial '" + VisibleText(*options.serial) + "'";
    return text;
}

}  // namespace

std::variant<ListedProduct, std::string> ChooseProduct(const std::vector<ListedProduct>& products,
                                                       const Options& options) {
    // An option that is absent matches every product. With neither option given, every listed
    // product matches, and more than one is refused. The pointers refer into `products` and are
    // only read before that vector is used again.
    std::vector<const ListedProduct*> matches;
    for (const ListedProduct& product : products)
        if ((!options.device || product.node == *options.device) &&
            (!options.serial || product.serial == *options.serial))
            matches.push_back(&product);
    if (matches.empty())
        return "no product " + Wanted(options) + " is connected (--list shows those that are)";
    // Two matches give "2 products <wanted> are connected (/dev/sg3, /dev/sg4); choose one with
    // --device".
    if (matches.size() > 1) {
        std::string nodes;
        for (const ListedProduct* product : matches)
            nodes += (nodes.empty() ? "" : ", ") + VisibleText(product->node);
        return std::to_string(matches.size()) + " products " + Wanted(options) +
               " are connected (" + nodes + "); choose one with --device";
    }
    // Without a known port the run cannot be bound to it, so the product is refused even though it
    // alone matches.
    if (!matches.front()->port)
        return "the USB port of the product at " + VisibleText(matches.front()->node) +
               " is not known: the run could not follow it through its restarts";
    // The product is copied out, so the result does not depend on `products` living on.
    return *matches.front();
}

int RunChosen(const Options& options, platform::DeviceSystem& devices,
              sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err,
              bool liveStatus) {
    // The simulated products need a clock to exist; they run on the dialog's host once it is
    // there. One per scenario of the list, each on its own port, disk and serial.
    platform::headless::HeadlessWindowSystem clock;
    // The simulations start before the listing so that the simulated products are among those
    // ChooseProduct sees. The i-th scenario (from 0) gets port "1-<i+1>" and portIndex i.
    std::vector<std::shared_ptr<sim::Product>> products;
    if (options.scenario && bus != nullptr) {
        auto scenarios = SplitScenarios(*options.scenario);
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            Options one = options;
            one.scenario = scenarios[i];
            one.port = "1-" + std::to_string(i + 1);
            one.portIndex = i;
            auto started = StartSimulation(one, *bus, clock, err);
            // One scenario that cannot start ends the whole run with the bad command line status,
            // and those already started are dropped.
            if (!started) return kExitBadCommandLine;
            // A started result may hold no product; only those that do are kept.
            if (*started) products.push_back(*started);
        }
    }

    // The choice is made once, from the products present now.
    auto chosen = ChooseProduct(ListProducts(devices), options);
    if (const auto* problem = std::get_if<std::string>(&chosen)) {
        // When no product is chosen, status 3 goes out as a line on `err`, and with --json also as
        // an outcome event named as --check or --update would name it.
        constexpr int kNoProduct = static_cast<int>(UpdateOutcome::NoProduct);
        err << "quill-pcisp: " << *problem << "\n" << std::flush;
        if (options.json) {
            auto event = platform::terminal::JsonEvent("outcome");
            event["status"] = kNoProduct;
            event["outcome"] = options.check ? CheckOutcomeName(kNoProduct)
                                             : OutcomeEventName(kNoProduct, options.update);
            out << platform::terminal::JsonLine(event) << '\n' << std::flush;
        }
        return kNoProduct;
    }
    const ListedProduct& product = std::get<ListedProduct>(chosen);

    // `windows` waits through `waiter`, which waits on `bound`. Declaring them in this order means
    // they are destroyed in reverse, the host first.
    platform::terminal::BoundPort bound(devices, *product.port);
    platform::terminal::TerminalWaiter waiter(bound);
    platform::headless::HeadlessWindowSystem windows(&waiter);
    sim::RequestTrace* trace = nullptr;
    for (const auto& simulated : products) {
        simulated->setScheduler(windows);
        // The products move from `clock` to the dialog's host. Only the product on the chosen port
        // supplies the trace, since RunDialog gets no bus and starts no simulation of its own.
        if (simulated->port() == product.port) trace = &simulated->trace();
    }
    // As RunHeadless: an interrupt that cut a run short reads as interrupted.
    auto exitStatus = [&](std::optional<int> status) {
        // With quit signal 15 and status 1, the result is 143. Status 2 stays 2 despite a signal.
        // With no status and no signal, the result is 1 for --update or --check and 0 otherwise.
        bool cutShort = !status || *status == static_cast<int>(UpdateOutcome::Failed);
        if (waiter.quitSignal() != 0 && cutShort) return 128 + waiter.quitSignal();
        if (status) return *status;
        return options.update || options.check ? static_cast<int>(UpdateOutcome::Failed) : 0;
    };
    // The same mapping goes into RunDialog for its JSON outcome and is applied again to its
    // result, so the printed and returned statuses agree.
    return exitStatus(RunDialog(options, windows, bound, nullptr, out, err, liveStatus, exitStatus,
                                nullptr, nullptr, trace));
}

}  // namespace frontend
