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
#include "frontend/update_driver.h"
#include "platform/device_failure.h"
#include "platform/headless/headless_window_system.h"
#include "res/resource.h"
#include "sim/scenario.h"

namespace {

using platform::headless::HeadlessWindowSystem;

// Far beyond the driver's own limit: a run still going then would never have ended.
constexpr std::uint64_t kHangTicks = 3000;

// Where the simulated product attaches.
constexpr const char* kProductNode = "sim:/dev/sg240";

struct Bench {
    HeadlessWindowSystem& windows;
    sim::SimulatedDeviceSystem& bus;
    std::shared_ptr<sim::Product> product;
};

struct UpdateRun {
    std::optional<int> status;  // nothing: the run had not ended after kHangTicks
    std::string out, err;
    std::uint64_t ticks = 0;   // how long the run took
    std::size_t requests = 0;  // how many requests reached the product's node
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
// With `json`, --json too; without `update`, no --update: the run ends at kHangTicks.
UpdateRun RunUpdate(const std::string& scenario, const std::vector<std::string>& faults = {},
                    const std::function<void(Bench&)>& prepare = {}, bool json = false,
                    bool update = true) {
    frontend::Options options;
    options.headless = true;
    options.update = update;
    options.json = json;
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
    run.ticks = windows.ticks();
    run.requests = bus.requestCount(kProductNode);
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

struct OutcomeCase {
    const char* name;
    std::string scenario;
    std::vector<std::string> faults;
    bool denied;  // this user may not open the product's node
    int status;
    const char* outcome;  // the last JSON event's name for it
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateOutcomes : public testing::TestWithParam<OutcomeCase> {};

// Each way an update ends is an exit status, the same with --json, whose last event names it.
TEST_P(UpdateOutcomes, StatusAndJsonOutcome) {
    const OutcomeCase& c = GetParam();
    auto deny = [&](Bench& bench) {
        if (c.denied) bench.bus.denyAccess(kProductNode);
    };
    UpdateRun text = RunUpdate(c.scenario, c.faults, deny);
    UpdateRun json = RunUpdate(c.scenario, c.faults, deny, true);
    EXPECT_EQ(text.status, c.status) << text.out;
    EXPECT_EQ(json.status, c.status);
    auto lines = json.outLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "{\"v\":2,\"event\":\"outcome\",\"status\":" +
                                std::to_string(c.status) + ",\"outcome\":\"" + c.outcome + "\"}");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UpdateOutcomes,
    testing::Values(
        OutcomeCase{"Complete", "ota", {}, false, 0, "complete"},
        OutcomeCase{
            "Failed", "mask0210", {"CHECKSUM_EF64_MAIN:check-condition"}, false, 1, "failed"},
        OutcomeCase{"AlreadyUpdated", "application-current", {}, false, 2, "already-updated"},
        OutcomeCase{"NoProduct", "none", {}, false, 3, "no-product"},
        OutcomeCase{"NotSupported", "application-nomatch", {}, false, 4, "not-supported"},
        OutcomeCase{"NoAccess", "application-old", {}, true, 77, "no-access"}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// A product this user may not open ends the run at the first look, not after the search for a
// usable product: nothing is sent, and stderr says once why and what gives access.
TEST(HeadlessUpdate, AProductWithoutAccessEndsAtOnceWithOneReason) {
    UpdateRun run =
        RunUpdate("application-old", {}, [](Bench& bench) { bench.bus.denyAccess(kProductNode); });
    EXPECT_EQ(run.status, 77);
    EXPECT_LT(run.ticks, frontend::UpdateDriver::kNoProductTicks);
    EXPECT_EQ(run.err, std::string("quill-pcisp: ") + kProductNode + ": " +
                           platform::kPermissionDeniedReason + "\n");
    EXPECT_TRUE(Contains(run.outLines(), "Open Ostrel USB device failed."));
    EXPECT_EQ(run.requests, 0u);
}

// A refused product ends the run only when it is all there is: beside a product this user may
// open (found after it, so the one the dialog keeps), the update goes on.
TEST(HeadlessUpdate, ARefusedProductBesideAnOpenOneIsNoReasonToStop) {
    UpdateRun run = RunUpdate("ota", {}, [](Bench& bench) {
        bench.product->unplug();
        sim::DiskEntry other;
        other.path = "sim:/dev/sg241";
        other.parentDeviceId = "USB\\VID_4D7B&PID_1B40\\M0210";
        bench.bus.attach(other, false);
        bench.bus.denyAccess(other.path);
        bench.product->plugIn();
    });
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Contains(run.outLines(), "Open Ostrel USB device failed.")) << run.out;
}

// Without --update the tool looks again and again; the node is refused alike each time, and
// its reason is told once.
TEST(HeadlessRun, ARefusedNodeIsToldOnce) {
    UpdateRun run = RunUpdate(
        "application-old", {}, [](Bench& bench) { bench.bus.denyAccess(kProductNode); }, false,
        false);
    auto lines = run.outLines();
    EXPECT_GT(std::count(lines.begin(), lines.end(), "Open Ostrel USB device failed."), 1)
        << run.out;
    EXPECT_EQ(run.err, std::string("quill-pcisp: ") + kProductNode + ": " +
                           platform::kPermissionDeniedReason + "\n");
}

}  // namespace
