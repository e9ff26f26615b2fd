// SPDX-License-Identifier: Apache-2.0
// --device and --serial with several simulated products: the run works on the chosen one only,
// follows it through the restart between its two update stages (when it shows another serial),
// and never opens the others. And --check over a line of them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontend/chosen_run.h"
#include "frontend/line_run.h"
#include "sim/simulated_device_system.h"
#include "support/parsed_options.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
    std::vector<std::size_t> opens;  // of each product's node, in the order of the list
};

Outcome Chosen(std::vector<std::string> args, std::size_t products) {
    args.insert(args.begin(), {"--headless", "--tick-ms", "5"});
    sim::SimulatedDeviceSystem bus;
    std::ostringstream out, err;
    Outcome run;
    run.status =
        frontend::RunChosen(testing_support::ParsedOptions(args), bus, &bus, out, err, false);
    run.out = out.str();
    run.err = err.str();
    for (std::size_t i = 0; i < products; ++i)
        run.opens.push_back(bus.openCount("sim:/dev/sg" + std::to_string(240 + i)));
    return run;
}

bool Has(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(ChosenRun, UpdatesTheChosenProductThroughItsRestartAndOpensNoOther) {
    struct Case {
        std::vector<std::string> choice;
        std::size_t chosen;  // its place in the list
    };
    const Case cases[] = {
        {{"--serial", "QP2612000002"}, 1},
        {{"--device", "sim:/dev/sg240"}, 0},
        {{"--device", "sim:/dev/sg242", "--serial", "QP2612000003"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.back());
        std::vector<std::string> args{"--update", "--simulate",
                                      "application-old,application-old,application-old"};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        Outcome run = Chosen(args, 3);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // The product came back from its first stage with the OTA Code's serial, on its port.
        const std::string number = std::to_string(c.chosen + 1);
        EXPECT_TRUE(Has(run.out, "SN:QP261200000" + number)) << run.out;
        EXPECT_TRUE(Has(run.out, "SN:00000000EF32QP0" + number)) << run.out;
        EXPECT_TRUE(Has(run.out, "Updat FW.... Update complete !!"));
        for (std::size_t i = 0; i < run.opens.size(); ++i) {
            if (i == c.chosen)
                EXPECT_GT(run.opens[i], 0u);
            else
                EXPECT_EQ(run.opens[i], 0u) << "product " << i << " was opened";
        }
    }
}

TEST(ChosenRun, ChecksTheChosenProductOnly) {
    // The first product needs an update, the second does not.
    const std::string two = "application-old,application-current";
    struct Case {
        std::vector<std::string> choice;
        int status;
        std::string line;  // on stdout, or on stderr for status 3
    };
    const Case cases[] = {
        {{"--serial", "QP2612000001"},
         0,
         "update available: Application Code, EF64 100.1.0.0, the tool's 100.2.0.0 "
         "(sim:/dev/sg240, port 1-1, SN:QP2612000001)"},
        {{"--device", "sim:/dev/sg241"},
         2,
         "up to date: Application Code, EF64 100.2.0.0, the tool's 100.2.0.0 (sim:/dev/sg241, "
         "port 1-2, SN:QP2612000002)"},
        {{"--serial", "QP2612000009"},
         3,
         "quill-pcisp: no product with serial 'QP2612000009' is connected (--list shows those "
         "that are)"},
        // Both given: they must name the same product.
        {{"--device", "sim:/dev/sg240", "--serial", "QP2612000002"},
         3,
         "quill-pcisp: no product at sim:/dev/sg240 with serial 'QP2612000002' is connected "
         "(--list shows those that are)"},
        // A product in its OTA Code shows another serial: it is chosen by that one.
        {{"--serial", "00000000EF32QP01"},
         3,
         "quill-pcisp: no product with serial '00000000EF32QP01' is connected (--list shows "
         "those that are)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.back());
        std::vector<std::string> args{"--check", "--simulate", two};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        Outcome run = Chosen(args, 2);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(c.status == 3 ? run.err : run.out, c.line + "\n");
        if (c.status == 3) {
            EXPECT_EQ(run.opens, (std::vector<std::size_t>{0, 0}));
        }
    }
}

TEST(ChosenRun, TwoProductsWithOneSerialAreNotGuessedBetween) {
    frontend::ListedProduct a{CodeLocation::ApplicationCode, 0x6E39, 0x7C15, "SAME", "/dev/sg1",
                              platform::NodeAccess::Unknown, "1-1"};
    frontend::ListedProduct b = a;
    b.node = "/dev/sg2";
    b.port = "1-2";
    frontend::Options options;
    options.serial = "SAME";
    auto chosen = frontend::ChooseProduct({a, b}, options);
    ASSERT_TRUE(std::holds_alternative<std::string>(chosen));
    EXPECT_EQ(std::get<std::string>(chosen),
              "2 products with serial 'SAME' are connected (/dev/sg1, /dev/sg2); choose one with "
              "--device");
    options.device = "/dev/sg2";
    chosen = frontend::ChooseProduct({a, b}, options);
    ASSERT_TRUE(std::holds_alternative<frontend::ListedProduct>(chosen));
    EXPECT_EQ(std::get<frontend::ListedProduct>(chosen).port, "1-2");
    // A product whose port is not known cannot be followed through its restarts.
    b.port.reset();
    chosen = frontend::ChooseProduct({a, b}, options);
    ASSERT_TRUE(std::holds_alternative<std::string>(chosen));
    EXPECT_EQ(std::get<std::string>(chosen),
              "the USB port of the product at /dev/sg2 is not known: the run could not follow "
              "it through its restarts");
}

TEST(LineCheck, EachPortAnswersAndTheLineSaysWhetherAnyNeedsAnUpdate) {
    struct Case {
        const char* products;
        int status;
        std::vector<std::string> outcomes;  // the summary's, port by port
    };
    const Case cases[] = {
        {"application-current,ota,mask0110",
         0,
         {"up to date", "update available", "not supported"}},
        {"application-current,mask0110", 4, {"up to date", "not supported"}},
        {"application-new,application-current", 2, {"up to date", "up to date"}},
        {"protect,application-current", 1, {"cannot update", "up to date"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.products);
        sim::SimulatedDeviceSystem bus;
        std::ostringstream out, err;
        auto options = testing_support::ParsedOptions(
            {"--check", "--all", "--tick-ms", "5", "--simulate", c.products});
        int status = frontend::RunLine(options, bus, &bus, out, err);
        EXPECT_EQ(status, c.status) << out.str() << err.str();
        std::vector<std::string> outcomes;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("==  1-")) continue;
            for (const char* name :
                 {"update available", "up to date", "not supported", "cannot update"})
                if (line.find(name) != std::string::npos) outcomes.push_back(name);
        }
        EXPECT_EQ(outcomes, c.outcomes) << out.str();
    }
}

}  // namespace
