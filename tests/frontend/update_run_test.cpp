// SPDX-License-Identifier: Apache-2.0
// --update on the headless host in virtual time, from the command line's options to the exit
// status: the outcome is what the dialog shows, and every run ends with a status.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/isp_commands.h"
#include "frontend/headless_run.h"
#include "frontend/simulation.h"
#include "platform/headless/headless_window_system.h"
#include "res/resource.h"
#include "sim/scenario.h"

namespace {

using platform::headless::HeadlessWindowSystem;

// Far beyond the driver's own limit: a run still going then would never have ended.
constexpr std::uint64_t kHangTicks = 3000;

struct Bench {
    HeadlessWindowSystem& windows;
    sim::SimulatedDeviceSystem& bus;
    std::shared_ptr<sim::Product> product;
};

struct UpdateRun {
    std::optional<int> status;  // nothing: the run had not ended after kHangTicks
    std::string out, err;
    std::shared_ptr<sim::Product> product;

    std::vector<std::string> outLines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// `quill-pcisp --headless --update --tick-ms 5 --simulate SCENARIO --fault F...` on a virtual
// clock; `prepare` sees the bus and the product before the dialog starts.
UpdateRun RunUpdate(const std::string& scenario, const std::vector<std::string>& faults = {},
                    const std::function<void(Bench&)>& prepare = {}) {
    frontend::Options options;
    options.headless = true;
    options.update = true;
    options.tickMs = 5;
    options.scenario = scenario;
    options.faults = faults;

    HeadlessWindowSystem windows;
    windows.setModalTickLimit(kHangTicks);
    sim::SimulatedDeviceSystem bus;
    std::ostringstream out, err;
    UpdateRun run;
    auto product = frontend::StartSimulation(options, bus, windows, err);
    if (!product) {
        ADD_FAILURE() << err.str();
        return run;
    }
    run.product = *product;
    Bench bench{windows, bus, run.product};
    if (prepare) prepare(bench);
    // The product is started here already: the run itself leaves the bus alone.
    run.status = frontend::RunDialog(options, windows, bus, nullptr, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(HeadlessUpdate, ADiskCannotWriteTheOutcomeIntoTheLog) {
    // A USB stick whose serial is the completion line: discovery logs it on every device
    // change, so also while the product restarts between the two stages.
    const std::string completion = "Updat FW.... Update complete !!";
    struct Case {
        std::vector<std::string> faults;
        int status;
        const char* banner;
    };
    const Case cases[] = {
        {{}, 0, "== banner: Update complete!"},
        {{"CHECKSUM_EF64_MAIN:check-condition"}, 1, "== banner: FAIL"},
        {{"PROGRAM_EF64_MAIN:unplug"}, 1, "== banner: FAIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults.empty() ? "no fault" : c.faults.front());
        UpdateRun run = RunUpdate("application-old", c.faults, [&](Bench& s) {
            sim::DiskEntry stick;
            stick.path = "sim:/dev/sg241";
            stick.parentDeviceId = "USB\\VID_0781&PID_5581\\" + completion;
            s.bus.attach(stick, false);
        });
        EXPECT_EQ(run.status, c.status) << run.out;
        auto lines = run.outLines();
        auto press = std::find(lines.begin(), lines.end(), "Button2...");
        ASSERT_NE(press, lines.end());
        EXPECT_NE(std::find(press, lines.end(), "SN:" + completion), lines.end());
        EXPECT_TRUE(Contains(lines, c.banner));
        EXPECT_EQ(run.product->bootSelection() == sim::CodeLocation::ApplicationCode,
                  c.status == 0);
    }
}

// Takes the product off the bus whenever "Update F/W" is enabled, before the click arrives,
// and brings it back 2 ms later: every click is dropped, every tick enables the button again.
class LooseCable final : public platform::headless::Observer {
  public:
    LooseCable(Bench& bench, int times) : bench_(bench), times_(times) {}
    void enabledChanged(int id, bool enabled) override {
        if (id != IDC_UPDATE_FW || !enabled || times_ == 0) return;
        --times_;
        bench_.product->unplug();
        bench_.windows.schedule(2, [product = bench_.product] { product->plugIn(); });
    }

  private:
    Bench& bench_;
    int times_;
};

TEST(HeadlessUpdate, APressCountsOnlyWhenTheDialogGotTheClick) {
    struct Case {
        const char* what;
        std::string scenario;
        std::vector<std::string> faults;
        int drops;  // clicks the loose cable drops; -1 every one
        int status;
        const char* err;  // the start of the reason on stderr, if any
    };
    const Case cases[] = {
        // The product leaves while it is checked and stays away: the click is dropped.
        {"gone during the check",
         "ota",
         {"READ_FW_INFO:unplug:1"},
         0,
         3,
         "quill-pcisp: sim:/dev/sg240: request failed: the device is gone — it was unplugged or "
         "has restarted\n"},
        {"one dropped click", "ota", {}, 1, 0, nullptr},
        {"two-stage update, dropped click", "application-old", {}, 1, 0, nullptr},
        {"every click dropped",
         "ota",
         {},
         -1,
         1,
         "quill-pcisp: the update has no outcome after 300 ticks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<LooseCable> cable;
        UpdateRun run = RunUpdate(c.scenario, c.faults, [&](Bench& s) {
            if (c.drops == 0) return;
            cable = std::make_unique<LooseCable>(s, c.drops);
            s.windows.addObserver(cable.get());
        });
        ASSERT_TRUE(run.status.has_value()) << "the run did not end\n" << run.out;
        EXPECT_EQ(*run.status, c.status) << run.out;
        if (c.err == nullptr) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        }
    }
}

TEST(HeadlessUpdate, EveryFaultOnEveryCommandEndsWithAStatus) {
    // Every command of the set on every product, each kind of fault, once, twice, three times
    // and always. A success must leave the product in its new Application Code.
    std::set<std::string> commands;
    for (const IspCommand& command : AllIspCommands()) commands.insert(std::string(command.name));
    const char* kinds[] = {"transport", "check-condition", "timeout", "unplug", "short", "corrupt"};
    const char* counts[] = {":1", ":2", ":3", ""};
    for (std::string_view name : sim::scenarioNames()) {
        std::string scenario(name);
        if (scenario == "none") continue;
        for (const std::string& command : commands) {
            for (const char* kind : kinds) {
                for (const char* count : counts) {
                    std::string fault = command + ":" + kind + count;
                    SCOPED_TRACE(scenario + " " + fault);
                    UpdateRun run = RunUpdate(scenario, {fault});
                    ASSERT_TRUE(run.status.has_value()) << "the run did not end";
                    EXPECT_GE(*run.status, 0);
                    EXPECT_LE(*run.status, 4);
                    if (*run.status == 0) {
                        EXPECT_EQ(run.product->bootSelection(), sim::CodeLocation::ApplicationCode);
                    }
                }
            }
        }
    }
}

}  // namespace
