// SPDX-License-Identifier: Apache-2.0
// --check on the headless host in virtual time: what it answers for each product, that the
// answer is what --update then does, and that it never changes the product.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/check_driver.h"
#include "frontend/headless_run.h"
#include "frontend/simulation.h"
#include "platform/headless/headless_window_system.h"
#include "sim/product_state.h"

namespace {

using platform::headless::HeadlessWindowSystem;

// Far beyond the drivers' own limits: a run still going then would never have ended.
constexpr std::uint64_t kHangTicks = 3000;

// What an update changes: the memories, and where the product runs.
struct Written {
    sim::ProductState::Memory ef64, ef32_0;
    sim::CodeLocation location;
    bool operator==(const Written&) const = default;
};

Written WrittenOf(const sim::Product& product) {
    auto state = sim::stateOf(product);
    return {state.ef64, state.ef32_0, state.location};
}

struct ToolRun {
    std::optional<int> status;
    std::string out, err;
    std::optional<Written> before, after;
    std::uint64_t ticks = 0;
};

// `quill-pcisp --headless --check|--update --tick-ms 5 --simulate SCENARIO [--fault F]` on a
// virtual clock.
ToolRun RunOne(const std::string& scenario, bool check, const std::vector<std::string>& faults = {},
               bool json = false,
               const std::function<void(sim::SimulatedDeviceSystem&)>& prepare = {}) {
    frontend::Options options;
    options.headless = true;
    options.check = check;
    options.update = !check;
    options.json = json;
    options.tickMs = 5;
    options.scenario = scenario;
    options.faults = faults;

    HeadlessWindowSystem windows;
    windows.setModalTickLimit(kHangTicks);
    sim::SimulatedDeviceSystem bus;
    std::ostringstream out, err;
    ToolRun run;
    auto product = frontend::StartSimulation(options, bus, windows, err);
    if (!product) {
        ADD_FAILURE() << err.str();
        return run;
    }
    if (*product) run.before = WrittenOf(**product);
    if (prepare) prepare(bus);
    run.status = frontend::RunDialog(options, windows, bus, nullptr, out, err);
    if (*product) run.after = WrittenOf(**product);
    run.out = out.str();
    run.err = err.str();
    run.ticks = windows.ticks();
    return run;
}

TEST(Check, AnswersWhatUpdateThenDoesAndChangesNothing) {
    struct Case {
        const char* scenario;
        std::vector<std::string> faults;
        int status;
        const char* answer;  // the line on stdout; nullptr for none
    };
    const Case cases[] = {
        {"application-old",
         {},
         0,
         "update available: Application Code, EF64 100.1.0.0, the tool's 100.2.0.0 "
         "(sim:/dev/sg240, SN:QP2612000001)"},
        {"ota",
         {},
         0,
         "update available: OTA Code, EF32_0 1.1.0.0 (sim:/dev/sg240, "
         "SN:00000000EF32QP01)"},
        {"mask0210", {}, 0, "update available: Mask Code (sim:/dev/sg240, SN:QP2612000001)"},
        {"application-current",
         {},
         2,
         "up to date: Application Code, EF64 100.2.0.0, the tool's 100.2.0.0 (sim:/dev/sg240, "
         "SN:QP2612000001)"},
        {"application-new", {}, 2, nullptr},
        // The boot ROM that cannot be updated, firmware met first as 'Antique' and a name of
        // another project: the press would refuse them.
        {"mask0110", {}, 4, "not supported: Mask Code (sim:/dev/sg240, SN:QP2612000001)"},
        {"application-antique", {}, 4, nullptr},
        {"application-nomatch", {}, 4, nullptr},
        // The protected loader of a product whose name group this run has not seen: the press
        // would fail before sending anything.
        {"protect",
         {},
         1,
         "cannot be updated by this run (an image or the name group it writes is not known): "
         "Protect_Code (sim:/dev/sg240, SN:QP2612000001)"},
        {"none", {}, 3, nullptr},
        // A check whose requests fail judges the firmware 'Antique': refused as not supported.
        {"application-old", {"SELECT_AES_KEY:transport"}, 4, nullptr},
        // A product that cannot be read at all is never judged: no usable product.
        {"application-old", {"SELECT_AES_KEY:unplug"}, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + (c.faults.empty() ? "" : " " + c.faults[0]));
        ToolRun check = RunOne(c.scenario, true, c.faults);
        EXPECT_EQ(check.status, c.status) << check.out << check.err;
        if (c.answer != nullptr) {
            EXPECT_EQ(check.out, std::string(c.answer) + "\n");
        }
        if (c.status == 3) {
            EXPECT_EQ(check.out, "");
            EXPECT_NE(check.err.find("no usable product within 60 ticks"), std::string::npos)
                << check.err;
        }
        // Nothing written: the product is as it was.
        EXPECT_TRUE(check.before == check.after);
        // An answer comes within a few ticks of the product's arrival.
        if (c.status != 3) {
            EXPECT_LE(check.ticks, 10u);
        }
        ToolRun update = RunOne(c.scenario, false, c.faults);
        EXPECT_EQ(update.status, c.status) << "--update ended otherwise: " << update.out;
    }
}

TEST(Check, AProductThisUserMayNotOpenAnswers77AsUpdateDoes) {
    auto denied = [](sim::SimulatedDeviceSystem& bus) {
        sim::DiskEntry disk;
        disk.path = "sim:/dev/sg241";
        disk.parentDeviceId = "USB\\VID_6E39&PID_7C15\\QP2612000009";
        bus.attach(disk, false);
        bus.denyAccess(disk.path);
    };
    for (bool check : {true, false}) {
        SCOPED_TRACE(check ? "--check" : "--update");
        ToolRun run = RunOne("none", check, {}, true, denied);
        EXPECT_EQ(run.status, 77) << run.out << run.err;
        EXPECT_NE(run.out.find("\"outcome\":\"no-access\""), std::string::npos) << run.out;
    }
}

TEST(Check, JsonPrintsTheProductItsFirmwareAndTheOutcomeOnly) {
    ToolRun run = RunOne("application-current", true, {}, true);
    EXPECT_EQ(run.status, 2);
    std::vector<std::string> events;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        auto at = line.find("\"event\":\"");
        ASSERT_NE(at, std::string::npos) << line;
        at += 9;
        events.push_back(line.substr(at, line.find('"', at) - at));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"device", "firmware", "firmware", "outcome"}));
    EXPECT_NE(run.out.find("{\"v\":2,\"event\":\"outcome\",\"status\":2,\"outcome\":\"current\"}"),
              std::string::npos)
        << run.out;
}

TEST(Check, ALineAnswersYesWhenAnyPortHasAnUpdate) {
    using S = std::optional<int>;
    struct Case {
        std::vector<S> statuses;
        int line;
    };
    const Case cases[] = {
        {{2, 4, 0}, 0}, {{2, 4, 77, 1}, 77}, {{2, 4, 1}, 1},
        {{2, 4}, 4},    {{2, 3}, 2},         {{3, 3}, 3},
        {{}, 3},        {{0, 130}, 130},     {{0, std::nullopt}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(frontend::CheckLineStatus(c.statuses), c.line);
}

}  // namespace
