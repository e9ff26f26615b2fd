// SPDX-License-Identifier: Apache-2.0
// --headless --all on simulated products: each port's dialog runs as if it were alone.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "frontend/headless_run.h"
#include "frontend/line_run.h"
#include "frontend/options.h"
#include "sim/simulated_device_system.h"
#include "support/parsed_options.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

frontend::Options Parse(const std::vector<std::string>& args) {
    return testing_support::ParsedOptions(args);
}

// A short tick keeps the real-time runs brief.
const std::vector<std::string> kFast{"--headless", "--update", "--tick-ms", "5"};

Outcome Line(std::vector<std::string> args) {
    args.insert(args.begin(), kFast.begin(), kFast.end());
    args.push_back("--all");
    sim::SimulatedDeviceSystem bus;
    std::ostringstream out, err;
    Outcome run;
    run.status = frontend::RunLine(Parse(args), bus, &bus, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

Outcome Single(std::vector<std::string> args) {
    args.insert(args.begin(), kFast.begin(), kFast.end());
    sim::SimulatedDeviceSystem bus;
    std::ostringstream out, err;
    Outcome run;
    run.status = frontend::RunHeadless(Parse(args), bus, &bus, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The lines of one port, without their prefix.
std::vector<std::string> PortLines(const std::string& text, const std::string& port) {
    const std::string prefix = "[" + port + "] ";
    std::vector<std::string> lines;
    for (const auto& line : Lines(text))
        if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
    return lines;
}

// The products of a line carry their own serials; the first port's is the single product's.
std::vector<std::string> WithSerialsOf(std::vector<std::string> lines, int portNumber) {
    char serial[32], otaSerial[32];
    std::snprintf(serial, sizeof serial, "SN:QP2612%06d", portNumber);
    std::snprintf(otaSerial, sizeof otaSerial, "SN:00000000EF32QP%02d", portNumber);
    for (auto& line : lines) {
        if (line == "SN:QP2612000001") line = serial;
        if (line == "SN:00000000EF32QP01") line = otaSerial;
    }
    return lines;
}

// The lines of a port whose dialog started before its product was on the bus (many ports on a
// slow machine) begin with a discovery that found nothing: without that first empty round.
std::vector<std::string> BeforeItsProduct(std::vector<std::string> lines) {
    auto found = std::find(lines.begin(), lines.end(), "USB device not found!");
    auto first = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& line) { return line.starts_with("VID:"); });
    if (found != lines.end() && first != lines.end() && found < first) lines.erase(found);
    return lines;
}

// A line of the poller's discovery round, which runs on every real-time tick.
bool IsDiscoveryLine(const std::string& line) {
    for (const char* start : {"VID:", "SN:", "Open ", "Run Code at", "USB device "})
        if (line.starts_with(start)) return true;
    return false;
}

// The lines without a discovery round that only repeats the one before it. How many rounds
// run before a product is taken, or before a port gives up, depends on how the real-time
// ticks fall, more so with many dialogs on a busy machine; what each round says does not.
std::vector<std::string> WithoutRepeatedRounds(
    const std::vector<std::string>& lines,
    const std::function<bool(const std::string&)>& isDiscovery = IsDiscoveryLine) {
    constexpr std::size_t kLongestRound = 8;
    std::vector<std::string> kept;
    for (const auto& line : lines) {
        kept.push_back(line);
        for (std::size_t n = 1; n <= kLongestRound && 2 * n <= kept.size(); ++n) {
            auto round = kept.end() - n;
            if (!std::equal(round, kept.end(), round - n) ||
                !std::all_of(round, kept.end(), isDiscovery))
                continue;
            kept.resize(kept.size() - n);
            break;
        }
    }
    return kept;
}

// The summary row of a port: its cells.
std::vector<std::string> SummaryRow(const std::string& text, const std::string& port) {
    for (const auto& line : Lines(text)) {
        std::istringstream in(line);
        std::string marker, first;
        in >> marker >> first;
        if (marker != "==" || first != port) continue;
        std::vector<std::string> cells{first};
        for (std::string cell; in >> cell;) cells.push_back(cell);
        return cells;
    }
    return {};
}

// A mixed line: one port of each kind, one failing by a fault, one without a product.
struct MixedPort {
    const char* scenario;
    const char* fault;  // on this port only
    int singleStatus;
    const char* outcome;      // in the summary table
    const char* jsonOutcome;  // in the summary object
};
const MixedPort kMixedLine[] = {
    {"application-old", nullptr, 0, "complete", "complete"},
    {"mask0210", "PROGRAM_EF64_MAIN:transport", 1, "failed", "failed"},
    {"ota", nullptr, 0, "complete", "complete"},
    {"application-current", nullptr, 2, "already", "already-updated"},
    {"none", nullptr, 3, "no", "no-product"},
};

// What the stderr of the mixed line holds: port 1-2's three failed program attempts.
const std::string kMixedLineReasons =
    "[1-2] quill-pcisp: sim:/dev/sg241: request failed: transport error\n"
    "[1-2] quill-pcisp: sim:/dev/sg241: request failed: transport error\n"
    "[1-2] quill-pcisp: sim:/dev/sg241: request failed: transport error\n";

std::vector<std::string> MixedLineArgs() {
    std::string list;
    std::vector<std::string> args{"--simulate"};
    for (const MixedPort& p : kMixedLine)
        list += (list.empty() ? "" : ",") + std::string(p.scenario);
    args.push_back(list);
    for (std::size_t i = 0; i < std::size(kMixedLine); ++i)
        if (kMixedLine[i].fault != nullptr) {
            args.push_back("--fault");
            args.push_back("1-" + std::to_string(i + 1) + ":" + kMixedLine[i].fault);
        }
    return args;
}

// The single run of one port's scenario, as the line runs it.
Outcome Alone(const MixedPort& p, std::vector<std::string> more = {}) {
    std::vector<std::string> single{"--simulate", p.scenario};
    if (p.fault != nullptr) single.insert(single.end(), {"--fault", p.fault});
    single.insert(single.end(), more.begin(), more.end());
    return Single(single);
}

TEST(LineMode, EachPortOfAMixedLineRunsAsItsProductWouldAlone) {
    const auto& ports = kMixedLine;
    std::vector<std::string> args = MixedLineArgs();
    Outcome line = Line(args);

    EXPECT_EQ(line.status, 1) << "a failed port fails the line";
    // Only the port whose transport fails says why, on its own prefixed lines.
    EXPECT_EQ(line.err, kMixedLineReasons);
    // Whole lines only: each one is a port's or the summary's.
    for (const auto& text : Lines(line.out))
        EXPECT_TRUE(text.starts_with("[1-") || text.starts_with("== ")) << text;
    for (std::size_t i = 0; i < std::size(ports); ++i) {
        const MixedPort& p = ports[i];
        const std::string port = "1-" + std::to_string(i + 1);
        SCOPED_TRACE(port + " " + p.scenario);
        Outcome alone = Alone(p);
        EXPECT_EQ(alone.status, p.singleStatus);
        EXPECT_EQ(WithoutRepeatedRounds(BeforeItsProduct(PortLines(line.out, port))),
                  WithoutRepeatedRounds(WithSerialsOf(Lines(alone.out), int(i + 1))));
        auto row = SummaryRow(line.out, port);
        ASSERT_GE(row.size(), 5u);
        EXPECT_EQ(row[4], p.outcome);
    }
    // Firmware before and after, as the products hold it.
    EXPECT_EQ(SummaryRow(line.out, "1-1"),
              (std::vector<std::string>{"1-1", "QP2612000001", "100.1.0.0", "100.2.0.0", "complete",
                                        SummaryRow(line.out, "1-1").at(5), "s"}));
    EXPECT_EQ(SummaryRow(line.out, "1-4").at(3), "100.2.0.0");
}

bool IsDiscoveryEvent(const std::string& json) {
    auto event = nlohmann::ordered_json::parse(json);
    if (event["event"] == "device") return true;
    return event["event"] == "log" && IsDiscoveryLine(event["text"].get<std::string>());
}

// As the text form, with --json: each port's objects are the single run's objects of its
// scenario with the port added, and the summary comes as objects too.
TEST(LineMode, EachPortOfAMixedLinePrintsTheSingleRunsJsonWithItsPort) {
    std::vector<std::string> args = MixedLineArgs();
    args.push_back("--json");
    Outcome line = Line(args);
    EXPECT_EQ(line.status, 1);
    // Only the port whose transport fails says why, on its own prefixed lines.
    EXPECT_EQ(line.err, kMixedLineReasons);

    std::map<std::string, std::vector<std::string>> byPort;  // without their port field
    std::vector<nlohmann::ordered_json> summary;
    std::vector<nlohmann::ordered_json> rest;
    for (const auto& text : Lines(line.out)) {
        auto event = nlohmann::ordered_json::parse(text, nullptr, false);
        ASSERT_TRUE(event.is_object()) << "not one whole object: " << text;
        if (event.value("event", "") == "summary") {
            summary.push_back(event);
        } else if (event.contains("port")) {
            std::string port = event["port"];
            event.erase("port");
            byPort[port].push_back(event.dump());
        } else {
            rest.push_back(event);
        }
    }
    for (std::size_t i = 0; i < std::size(kMixedLine); ++i) {
        const MixedPort& p = kMixedLine[i];
        const std::string port = "1-" + std::to_string(i + 1);
        SCOPED_TRACE(port + " " + p.scenario);
        Outcome alone = Alone(p, {"--json"});
        EXPECT_EQ(alone.status, p.singleStatus);
        std::vector<std::string> expected;
        for (const auto& text : Lines(alone.out)) {
            auto event = nlohmann::ordered_json::parse(text);
            if (event["event"] == "log")
                event["text"] = WithSerialsOf({event["text"].get<std::string>()}, int(i + 1))[0];
            // A failure is on this port's own disk.
            if (event["event"] == "error") {
                std::string node = "sim:/dev/sg" + std::to_string(240 + i);
                std::string text = event["text"];
                text.replace(text.find("sim:/dev/sg240"), 14, node);
                event["node"] = node;
                event["text"] = text;
            }
            // The device seen is this port's own: its disk, its port, its serial.
            if (event["event"] == "device") {
                event["node"] = "sim:/dev/sg" + std::to_string(240 + i);
                event["usb_port"] = port;
                std::string serial = "SN:" + event["serial"].get<std::string>();
                event["serial"] = WithSerialsOf({serial}, int(i + 1))[0].substr(3);
            }
            expected.push_back(event.dump());
        }
        EXPECT_EQ(WithoutRepeatedRounds(byPort[port], IsDiscoveryEvent),
                  WithoutRepeatedRounds(expected, IsDiscoveryEvent));
        ASSERT_GT(summary.size(), i);
        EXPECT_EQ(summary[i]["port"], port);
        EXPECT_EQ(summary[i]["outcome"], p.jsonOutcome);
        EXPECT_EQ(summary[i]["status"], p.singleStatus);
    }
    EXPECT_EQ(byPort.size(), std::size(kMixedLine)) << "no lines of other ports";
    ASSERT_EQ(summary.size(), std::size(kMixedLine));
    // Firmware before and after as the products hold it; nothing where there is none.
    EXPECT_EQ(summary[0]["serial"], "QP2612000001");
    EXPECT_EQ(summary[0]["before"], "100.1.0.0");
    EXPECT_EQ(summary[0]["after"], "100.2.0.0");
    EXPECT_TRUE(summary[0]["seconds"].is_number());
    EXPECT_TRUE(summary[1]["after"].is_null()) << "the failed mask product's EF64 stays erased";
    EXPECT_TRUE(summary[4]["serial"].is_null());
    // The line's own outcome is the last object, after the summary.
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], (nlohmann::ordered_json{
                           {"v", 2}, {"event", "outcome"}, {"status", 1}, {"outcome", "failed"}}));
    EXPECT_EQ(nlohmann::ordered_json::parse(Lines(line.out).back()), rest[0]);
}

TEST(LineMode, TheLineEndsWithItsMostSeriousStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--simulate", "application-old,application-current,ota"}, 0},
        {{"--simulate", "application-old,mask0110,application-current"}, 4},
        {{"--simulate", "mask0110,application-old", "--fault", "1-2:ERASE_EF64_MAIN:timeout"}, 1},
        {{"--simulate", "none,none"}, 3},
        {{"--simulate", "none,application-current"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Outcome run = Line(c.args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
    }
}

TEST(LineMode, AProductLeavingItsPortDisturbsNoOther) {
    Outcome line = Line({"--simulate", "application-old,application-old,application-old", "--fault",
                         "1-2:PROGRAM_EF32_0_MAIN:unplug"});
    Outcome alone = Single({"--simulate", "application-old"});
    EXPECT_EQ(line.status, 1);
    EXPECT_EQ(WithoutRepeatedRounds(PortLines(line.out, "1-1")),
              WithoutRepeatedRounds(WithSerialsOf(Lines(alone.out), 1)));
    EXPECT_EQ(WithoutRepeatedRounds(PortLines(line.out, "1-3")),
              WithoutRepeatedRounds(WithSerialsOf(Lines(alone.out), 3)));
    EXPECT_EQ(SummaryRow(line.out, "1-2").at(4), "failed");
    EXPECT_EQ(SummaryRow(line.out, "1-2").at(3), "100.1.0.0") << "EF64 untouched";
}

// The lines up to and including `last`, or every line when none is `last`.
std::vector<std::string> Until(const std::vector<std::string>& lines, const std::string& last) {
    auto end = std::find(lines.begin(), lines.end(), last);
    return {lines.begin(), end == lines.end() ? end : end + 1};
}

// The lines after `first`.
std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& first) {
    auto at = std::find(lines.begin(), lines.end(), first);
    return {at == lines.end() ? at : at + 1, lines.end()};
}

constexpr const char* kJumpEF32 = "cdb: FF 27 01 ";
constexpr const char* kJumpEF64 = "cdb: FF 56 00 ";

std::string FirstStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& line : lines)
        if (line.starts_with(start)) return line;
    return {};
}

// The product of 1-1 passes its first stage, restarts and comes back on 1-3, a port nobody
// listed: 1-1 waits for it in vain and fails as a single run whose product never came back;
// 1-3 gets a dialog of its own that finishes the update; the product is 1-3's from then on.
TEST(LineMode, AProductMovingToAnotherPortIsFinishedThereAndOnlyThere) {
    sim::SimulatedDeviceSystem bus;
    Outcome line;
    {
        std::vector<std::string> args = kFast;
        args.insert(args.end(), {"--all", "--simulate", "application-old,application-current",
                                 "--simulate-move", "1-1:1-3", "--trace"});
        std::ostringstream out, err;
        line.status = frontend::RunLine(Parse(args), bus, &bus, out, err);
        line.out = out.str();
        line.err = err.str();
    }
    EXPECT_EQ(line.status, 1) << "the port left behind failed";

    // 1-1: the first stage as alone, then never a request, only the watchdog's failure.
    const std::string firstStageEnd = "Test...........3";
    auto alone = Lines(Single({"--simulate", "application-old"}).out);
    auto neverBack =
        Lines(Single({"--simulate", "application-old", "--fault", "JUMP_EF32:unplug"}).out);
    auto expected = Until(alone, firstStageEnd);
    for (const auto& text : After(neverBack, firstStageEnd)) expected.push_back(text);
    EXPECT_EQ(PortLines(line.out, "1-1"), expected);
    EXPECT_EQ(SummaryRow(line.out, "1-1"),
              (std::vector<std::string>{"1-1", "QP2612000001", "100.1.0.0", "100.1.0.0", "failed",
                                        SummaryRow(line.out, "1-1").at(5), "s"}));

    // 1-3: a new dialog finds it in its OTA Code, with the new EF32_0, and runs the OTA stage.
    auto moved = PortLines(line.out, "1-3");
    for (const char* text :
         {"SN:00000000EF32QP01", "Run Code at OTA Code",
          "Device EF32_0 FW, Tag: 7.8.9.10,  Version: 1.2.0.0 ", "Run Code at OTA ", "PASS."})
        EXPECT_NE(std::find(moved.begin(), moved.end(), text), moved.end()) << text;
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back(), "== progress: 0/7");
    EXPECT_EQ(moved.at(moved.size() - 2), "== banner: Update complete!");
    // Its EF64 as the product holds it.
    EXPECT_EQ(SummaryRow(line.out, "1-3"),
              (std::vector<std::string>{"1-3", "00000000EF32QP01", "-", "100.2.0.0", "complete",
                                        SummaryRow(line.out, "1-3").at(5), "s"}));
    EXPECT_EQ(SummaryRow(line.out, "1-2").at(4), "already");

    // The product's requests: up to its first jump on 1-1, exactly as alone; from its return
    // on, 1-3's dialog has it and sends the rest, down to the final jump.
    auto aloneTrace = Lines(Single({"--simulate", "application-old", "--trace"}).err);
    EXPECT_EQ(PortLines(line.err, "1-1"),
              Until(aloneTrace, FirstStartingWith(aloneTrace, kJumpEF32)));
    auto movedTrace = PortLines(line.err, "1-3");
    ASSERT_FALSE(movedTrace.empty());
    EXPECT_TRUE(movedTrace.back().starts_with(kJumpEF64)) << movedTrace.back();
    // The final restart went to 1-3's host, which ended with the update: the product did not
    // come back on the loop of 1-1, which ran on for tens of ticks.
    EXPECT_FALSE(bus.attached("sim:/dev/sg240"));
}

TEST(LineMode, CommandLinesOfTheLine) {
    struct Case {
        std::vector<std::string> args;
        bool accepted;
    };
    const Case cases[] = {
        {{"--headless", "--simulate", "ota,mask0210"}, false},
        {{"--headless", "--simulate", "ota", "--fault", "1-1:ERASE_EF64_MAIN:timeout"}, false},
        // Without --headless: the line window.
        {{"--all", "--simulate", "ota,mask0210"}, true},
        {{"--headless", "--all", "--simulate", "ota,nosuch"}, false},
        {{"--headless", "--all", "--simulate", "ota", "--fault", "1-1:NOSUCH:timeout"}, false},
        {{"--headless", "--simulate", "ota", "--simulate-timing", "fast"}, false},
        {{"--headless", "--all", "--simulate", "ota", "--simulate-state", "/tmp/x"}, false},
        {{"--headless", "--all", "--simulate", "ota", "--json"}, true},
        {{"--headless", "--all", "--list", "--simulate", "ota"}, false},
        {{"--headless", "--all", "--simulate", "ota,mask0210", "--fault",
          "1-2:ERASE_EF64_MAIN:timeout:2", "--simulate-timing", "realistic"},
         true},
        // A product that moves: from a port of the list that holds one, to a port that holds
        // none, once.
        {{"--headless", "--simulate", "ota", "--simulate-move", "1-1:1-2"}, false},
        {{"--headless", "--all", "--simulate-move", "1-1:1-2"}, false},
        {{"--headless", "--all", "--simulate", "ota", "--simulate-move", "1-1"}, false},
        {{"--headless", "--all", "--simulate", "ota", "--simulate-move", "1-1:usb"}, false},
        {{"--headless", "--all", "--simulate", "none,ota", "--simulate-move", "1-1:1-3"}, false},
        {{"--headless", "--all", "--simulate", "ota,ota", "--simulate-move", "1-1:1-2"}, false},
        {{"--headless", "--all", "--simulate", "ota", "--simulate-move", "1-1:1-1"}, false},
        {{"--headless", "--all", "--simulate", "ota", "--simulate-move", "1-1:1-2",
          "--simulate-move", "1-1:1-3"},
         false},
        {{"--headless", "--all", "--simulate", "ota,ota,none", "--simulate-move", "1-1:1-3",
          "--simulate-move", "1-2:2-1.4"},
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"quill-pcisp"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        auto parsed = frontend::ParseOptions(static_cast<int>(argv.size()), argv.data(), out, err);
        SCOPED_TRACE(err.str());
        if (c.accepted)
            EXPECT_TRUE(std::holds_alternative<frontend::Options>(parsed));
        else
            EXPECT_EQ(std::get_if<int>(&parsed) ? *std::get_if<int>(&parsed) : 0, 64);
    }
}

// A bus that tells each change late and twice: what the simulated products do to it is
// announced on the line's own loop, after the change, each change two times over, as a real
// bus's events come after the disks they announce and a monitor may repeat them. The first
// `present` arrivals (the products plugging in as their dialogs start) are told at once, as a
// real line finds the products present at its start in its first listing.
class LateTwiceBus final : public platform::DeviceSystem {
  public:
    LateTwiceBus(sim::SimulatedDeviceSystem& bus, std::size_t present)
        : bus_(bus), present_(present), eventFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~LateTwiceBus() override {
        bus_.setChangeListener({});
        ::close(eventFd_);
    }

    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override {
        return bus_.presentDiskInterfaces();
    }
    platform::DeviceHandle open(const std::string& path) override { return bus_.open(path); }
    platform::DeviceHandle openClassified(const std::string& path,
                                          const platform::ClassifiedDisk& disk) override {
        return bus_.openClassified(path, disk);
    }
    void setListener(Listener) override {}
    void setChangeListener(ChangeListener listener) override {
        {
            std::lock_guard lock(mutex_);
            listener_ = std::move(listener);
        }
        bus_.setChangeListener([this](const platform::DeviceChange& change) {
            std::unique_lock lock(mutex_);
            if (present_ > 0) {
                --present_;
                ChangeListener listener = listener_;
                lock.unlock();
                listener(change);
                return;
            }
            pending_.push_back(change);
            std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(eventFd_, &one, sizeof one);
        });
    }
    int eventFd() const override { return eventFd_; }
    void processEvents() override {
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(eventFd_, &count, sizeof count);
        std::deque<platform::DeviceChange> changes;
        ChangeListener listener;
        {
            std::lock_guard lock(mutex_);
            changes.swap(pending_);
            listener = listener_;
        }
        if (!listener) return;
        for (const auto& change : changes) {
            listener(change);
            listener(change);
        }
    }

  private:
    sim::SimulatedDeviceSystem& bus_;
    std::size_t present_;
    int eventFd_;
    std::mutex mutex_;
    ChangeListener listener_;
    std::deque<platform::DeviceChange> pending_;
};

// Many ports whose products restart at once, in whatever order their updates bring, with
// every change told late and twice: each port's log is its single run's, and each port ends
// as its product would alone.
TEST(LineMode, ManyPortsRestartingWithLateAndRepeatedChangesEachRunAsAlone) {
    const std::vector<std::string> scenarios{
        "application-old", "ota",      "mask0210", "application-old", "application-current",
        "application-old", "mask0210", "ota",      "application-old", "protect",
        "application-old", "mask0110"};
    std::string list;
    for (const auto& name : scenarios) list += (list.empty() ? "" : ",") + name;
    std::vector<std::string> args = kFast;
    args.insert(args.end(), {"--all", "--simulate", list});
    sim::SimulatedDeviceSystem bus;
    Outcome line;
    {
        LateTwiceBus late(bus, scenarios.size());
        std::ostringstream out, err;
        line.status = frontend::RunLine(Parse(args), late, &bus, out, err);
        line.out = out.str();
        line.err = err.str();
    }
    EXPECT_EQ(line.err, "");
    std::map<std::string, Outcome> alone;
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        const std::string port = "1-" + std::to_string(i + 1);
        SCOPED_TRACE(port + " " + scenarios[i]);
        if (!alone.count(scenarios[i])) alone[scenarios[i]] = Single({"--simulate", scenarios[i]});
        const Outcome& single = alone[scenarios[i]];
        EXPECT_EQ(WithoutRepeatedRounds(BeforeItsProduct(PortLines(line.out, port))),
                  WithoutRepeatedRounds(WithSerialsOf(Lines(single.out), int(i + 1))));
        auto row = SummaryRow(line.out, port);
        ASSERT_GE(row.size(), 5u);
        const std::map<int, std::string> outcomes{{0, "complete"}, {1, "failed"}, {2, "already"}};
        if (outcomes.count(single.status)) {
            EXPECT_EQ(row[4], outcomes.at(single.status));
        }
    }
}

// What the line cannot carry out as asked is refused with status 64 and one line naming what
// is wrong: a fault for a port that is no port or holds no product (it would never fire), two
// products moved to one port, a move target that is no port name.
TEST(LineMode, APortOptionTheLineCannotCarryOutIsRefusedInOneLine) {
    const std::vector<std::string> line{"--headless", "--all", "--simulate", "ota,ota,none"};
    struct Case {
        std::vector<std::string> args;
        const char* says;  // empty: accepted
    };
    const Case cases[] = {
        {{"--fault", "1-9:READ_FW_INFO:unplug"}, "port 1-9 holds no simulated product"},
        {{"--fault", "1-3:READ_FW_INFO:unplug"}, "port 1-3 holds no simulated product"},
        {{"--fault", "zz-top:READ_FW_INFO:unplug"}, "'zz-top' is not a port name"},
        {{"--fault", "1-:READ_FW_INFO:unplug"}, "'1-' is not a port name"},
        {{"--fault", "READ_FW_INFO@-1:unplug"}, "'@-1' is not @N"},
        {{"--fault", "1-2:READ_FW_INFO@0:unplug"}, "'@0' is not @N"},
        {{"--fault", "1-2:READ_FW_INFO@2:unplug"}, ""},
        {{"--simulate-move", "1-1:1-4", "--simulate-move", "1-2:1-4"},
         "port 1-4 already receives the product of port 1-1"},
        {{"--simulate-move", "1-1:1-3", "--simulate-move", "1-2:1-4"}, ""},
        {{"--simulate-move", "1-1:1-"}, "bad move '1-1:1-'"},
        {{"--simulate-move", "1-1:1--"}, "bad move '1-1:1--'"},
        {{"--simulate-move", "1-1:1-."}, "bad move '1-1:1-.'"},
        {{"--simulate-move", "1-1:1-4."}, "bad move '1-1:1-4.'"},
        {{"--simulate-move", "1-1:2-1.4.1"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"quill-pcisp"};
        args.insert(args.end(), line.begin(), line.end());
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        auto parsed = frontend::ParseOptions(static_cast<int>(argv.size()), argv.data(), out, err);
        SCOPED_TRACE(c.args.back());
        if (std::string(c.says).empty()) {
            EXPECT_TRUE(std::holds_alternative<frontend::Options>(parsed)) << err.str();
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<int>(parsed));
        EXPECT_EQ(std::get<int>(parsed), 64);
        auto said = Lines(err.str());
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said.front().find(c.says), std::string::npos) << said.front();
    }
}

}  // namespace
