// SPDX-License-Identifier: Apache-2.0
#include "frontend/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <set>

#include "frontend/bash_completion.h"
#include "frontend/help_text.h"
#include "frontend/line_checks.h"

#include "sim/fault_injection.h"
#include "sim/scenario.h"

namespace frontend {

namespace {

// Shown only by --help, ahead of the footer, through HelpText; the footer itself does not carry
// it.
constexpr const char* kExamples =
    "Examples:\n"
    "  quill-pcisp --headless --update\n"
    "      update the connected product on the terminal; the exit status tells how it\n"
    "      ended (see below)\n"
    "  quill-pcisp --headless --simulate application-old --update --tick-ms 5\n"
    "      a whole two-stage update of a simulated product, no product needed\n";

// The words --simulate-timing accepts, checked by OneOf and offered by the bash completion as
// TIMING; only "realistic" turns on realisticTiming after parsing.
constexpr std::array<const char*, 2> kTimings{"none", "realistic"};

// The value of an option that takes a whole number from `low` to `high`.
CLI::Validator WholeNumber(int low, int high) {
    // The validator accepts by returning an empty string and refuses by returning the message
    // CLI11 reports for the option.
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            int value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // Only plain digits count, so "-5", "+5", " 5", "1e3" and an empty value are "not a
            // whole number" even where from_chars alone would read a number from them.
            bool digits =
                !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) return "'" + text + "' is not a whole number";
            // Digits that overflow an int fail here through from_chars' range error: "99999999999"
            // for --tick-ms reads as "not between 1 and 60000", as does "0".
            if (error != std::errc() || end != text.data() + text.size() || value < low ||
                value > high)
                return "'" + text + "' is not between " + std::to_string(low) + " and " +
                       std::to_string(high);
            return {};
        },
        "");
}

// The value of an option that takes one of `words`.
template <std::size_t N>
CLI::Validator OneOf(const std::array<const char*, N>& words) {
    // The list of words is built while the text is compared, so it is only complete, and only
    // used, when no word matched.
    return CLI::Validator(
        [words](std::string& text) -> std::string {
            std::string list;
            for (std::size_t i = 0; i < N; ++i) {
                if (text == words[i]) return {};
                // The first word gets no separator, the last gets " or ", the rest ", ": kTimings
                // gives "'fast' is not none or realistic", three words would give "a, b or c".
                list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + words[i];
            }
            return "'" + text + "' is not " + list;
        },
        "");
}

// CLI11's own reasons in plain words: a missing value, a word no option knows.
std::string PlainWords(const CLI::ParseError& error, const CLI::App& app) {
    // Any other error, or one whose option or leftover word cannot be found, keeps CLI11's own
    // message.
    std::string what = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // A mismatch message begins with the option's name up to the first colon; with --tick-ms
        // and no value this gives "--tick-ms: needs a value (N)".
        std::string name = what.substr(0, what.find(':'));
        if (const CLI::Option* option = app.get_option_no_throw(name))
            return name + ": needs a value (" + option->get_type_name() + ")";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        // Only the first word the parser could not place is named, a leading dash deciding between
        // "unknown option" and "unexpected word".
        auto extras = app.remaining();
        if (!extras.empty()) {
            const std::string& word = extras.front();
            return word.starts_with("-") ? "unknown option '" + word + "'"
                                         : "unexpected word '" + word + "'";
        }
    }
    return what;
}

// Part of the help footer, after the scenario help and before the JSON event list.
constexpr const char* kExitStatuses =
    "Exit status with --update:\n"
    "  0  update complete\n"
    "  1  update failed or timed out\n"
    "  2  nothing to do, the device is already updated\n"
    "  3  no usable product within 60 ticks\n"
    "  4  refused: the device's firmware is not supported\n"
    " 64  bad command line, or a recording --replay cannot use\n"
    " 65  --replay: the tool sent what the recording does not hold\n"
    " 77  a product is there, but this user may not open it\n"
    "130  interrupted (SIGINT), 143 terminated (SIGTERM)\n"
    "Exit status with --check: what --update would end with: 0 an update is\n"
    "available, 1 the update would fail before sending anything, 2 up to date, 3 no\n"
    "usable product, 4 not supported, 77 no access. With --all: 0 when any port has\n"
    "an update, else the first of 77, 1, 4, 2 that a port has, else 3.\n"
    "Exit status with --list: 0 products listed, 3 none present.\n";

constexpr const char* kJsonEvents =
    "With --json every line is one JSON object: \"v\" (2) and \"event\", one of log,\n"
    "banner, message (\"text\", \"kind\"), progress (\"pos\", \"high\"), button\n"
    "(\"enabled\"), log_cleared, device (\"node\", \"usb_port\", \"vid\", \"pid\",\n"
    "\"serial\", \"code\"), firmware (\"memory\", \"tag\", \"version\", \"name\",\n"
    "\"verdict\", \"image_version\"), error (\"node\", \"command\", \"kind\", \"text\"),\n"
    "interrupted (\"signal\"), trace (\"cdb\", \"dir\", \"len\"), product (\"node\",\n"
    "\"location\", \"vid\", \"pid\", \"serial\"), and last outcome (\"status\",\n"
    "\"outcome\"). Bytes that are not UTF-8 read as U+FFFD, with the exact bytes in hex\n"
    "in the field's \"_bytes\" twin (\"text_bytes\").\n"
    "With --all each port's objects carry \"port\"; a summary object per port (\"port\",\n"
    "\"serial\", \"before\", \"after\", \"outcome\", \"status\", \"seconds\") and the line's\n"
    "outcome, without \"port\", come last.\n";

// What each scenario's product looks like at start.
std::string_view Describe(std::string_view scenario) {
    // A scenario not named here describes as empty, so the help still lists its name, just with
    // nothing after it.
    if (scenario == "none") return "no product attached";
    if (scenario == "mask0210") return "boot ROM 0210, both eFlash memories erased";
    if (scenario == "mask0110") return "boot ROM 0110, both eFlash memories erased";
    if (scenario == "protect") return "protected loader: EF64 erased, EF32_0 holds the loader";
    if (scenario == "application-old") return "Application Code, firmware older than the tool's";
    if (scenario == "application-current") return "Application Code, EF64 as the tool's";
    if (scenario == "application-new") return "Application Code, EF64 newer than the tool's";
    if (scenario == "application-antique") return "Application Code rejecting the newer commands";
    if (scenario == "application-nomatch") return "Application Code of another project";
    if (scenario == "ota") return "OTA Code: EF64 erased, EF32_0 of group _002";
    return "";
}

// Scenarios are listed in the order sim::scenarioNames gives them.
std::string ScenarioHelp() {
    std::string text = "Scenarios for --simulate:\n";
    for (std::string_view name : sim::scenarioNames()) {
        std::string padded(name);
        // Names are padded to 22 columns, or to two spaces past a longer name: "ota" becomes 22
        // characters, a 21-character name 23, so a description never touches its name.
        padded.resize(std::max<std::size_t>(padded.size() + 2, 22), ' ');
        text += "  " + padded + std::string(Describe(name)) + "\n";
    }
    text +=
        "\nFaults for --fault CMD:KIND[:COUNT] (COUNT: how many times, default every time):\n"
        "  CMD   a command name without ISP_CMD_, e.g. CHECKSUM_EF64_MAIN; CMD@N starts\n"
        "        at its Nth request (COUNT then counts from there)\n"
        "  KIND  transport, check-condition, timeout, unplug, short or corrupt\n"
        "  With --all, PORT:CMD:KIND[:COUNT] puts the fault on the product of one port\n"
        "  only.\n"
        "\nWith --all, --simulate takes a comma-separated list: one product per port, the\n"
        "ports named 1-1, 1-2, ... in the order of the list. --simulate-move 1-1:1-3\n"
        "makes the product of port 1-1 come back from its first restart on port 1-3.\n";
    return text;
}

// A word CLI11 would read as something else: a single dash with more than one letter after
// it ("-headless" would be -h followed by letters, and so ask for help), or a value given to
// --help or --version. Empty when every word may go on to the parser.
std::string Misread(const CLI::App& app, int argc, const char* const* argv) {
    // True for a "--" word that names exactly an option expecting at least one value;
    // "--tick-ms=5" does not match, since the "=5" stays in the compared name, so the word after
    // it is not skipped.
    auto takesValue = [&app](std::string_view word) {
        if (!word.starts_with("--")) return false;
        auto options = app.get_options([word](const CLI::Option* option) {
            const auto& names = option->get_lnames();
            return option->get_expected_max() > 0 &&
                   std::find(names.begin(), names.end(), word.substr(2)) != names.end();
        });
        return !options.empty();
    };
    // Starting at 1 skips the program's name.
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        // Words after "--" are left to the parser unchecked.
        if (word == "--") break;
        // Skipping the value lets "--tick-ms -5" through this scan, so WholeNumber then reports -5
        // as not a whole number instead of it being read as an option.
        if (takesValue(word)) {
            ++i;  // its value, whatever it looks like
            continue;
        }
        // A lone "-" has one character and passes; "-hx" is refused like any other single-dash
        // word, only "-h" itself is kept.
        if (word.size() > 1 && word[0] == '-' && word[1] != '-' && word != "-h")
            return "unknown option '" + std::string(word) + "'";
        // Any option that expects no value, not just --help and --version, is refused when given
        // "=value": "--help=x" gives "--help: takes no value".
        if (auto equals = word.find('='); word.starts_with("--") && equals != word.npos) {
            std::string name(word.substr(0, equals));
            const CLI::Option* option = app.get_option_no_throw(name);
            if (option && option->get_expected_max() == 0) return name + ": takes no value";
        }
    }
    // Nothing misread, so ParseOptions goes on to CLI11's own parse.
    return {};
}

}  // namespace

// Only the text before the first colon is looked at: "1-2:CHECKSUM_EF64_MAIN:timeout" gives port
// "1-2" and rule "CHECKSUM_EF64_MAIN:timeout", "CHECKSUM_EF64_MAIN@-1:timeout" has '@' and keeps
// no port.
ScopedFault SplitFaultPort(const std::string& text) {
    auto colon = text.find(':');
    // CMD@N may hold a '-' (a negative N), a port never holds '@'.
    if (colon != std::string::npos && text.substr(0, colon).find('-') != std::string::npos &&
        text.substr(0, colon).find('@') == std::string::npos)
        return {text.substr(0, colon), text.substr(colon + 1)};
    // Without a port the whole text is the rule, left for sim::parseFault to judge.
    return {std::nullopt, text};
}

// The split is at the first colon and both halves must be port names: "1-1:1-3" moves from 1-1 to
// 1-3, while text with no colon gives nothing.
std::optional<PortMove> SplitPortMove(const std::string& text) {
    auto isPort = [](const std::string& name) { return IsPortName(name); };
    auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    PortMove move{text.substr(0, colon), text.substr(colon + 1)};
    if (!isPort(move.from) || !isPort(move.to)) return std::nullopt;
    return move;
}

// Empty pieces are kept: "a,,b" gives "a", "", "b", and "" gives one empty name, so the checks on
// the names see them too.
std::vector<std::string> SplitScenarios(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        auto comma = text.find(',', start);
        // On the last piece comma is npos, and substr clamps the huge count to the end of the
        // text.
        names.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

std::variant<Options, int> ParseOptions(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err) {
    Options options;
    CLI::App app{"Updates the firmware of the product, in a window or on the terminal.",
                 "quill-pcisp"};
    // The footer goes into --help as well, read back with get_footer.
    app.footer(ScenarioHelp() + "\n" + kExitStatuses + "\n" + kJsonEvents);
    // Help and version only for a command line that is right in every word.
    bool help = false;
    bool version = false;
    // Without CLI11's built-in help flag, -h no longer stops the parse by itself; it just sets
    // `help`, so every check below still runs before help is printed.
    app.set_help_flag();
    bool completion = false;
    app.add_flag("-h,--help", help, "print this help and exit");
    app.add_flag("--version", version, "print the version and exit");
    // The build writes the bash completion script with it; not a user's option.
    app.add_flag("--bash-completion", completion)->group("");
    app.add_flag("--headless", options.headless, "no window: run the dialog on the terminal");
    // Kept so that the simulation options below can need it and --replay can exclude it.
    auto* simulate = app.add_option("--simulate", options.scenario,
                                    "use the simulated product in SCENARIO instead of devices")
                         ->type_name("SCENARIO");
    app.add_option("--fault", options.faults, "with --simulate: inject a fault (repeatable)")
        ->type_name("CMD:KIND[:COUNT]")
        ->needs(simulate);
    app.add_flag(
        "--update", options.update,
        "press \"Update F/W\" on the first tick it is enabled, then exit with the outcome");
    app.add_option("--tick-ms", options.tickMs, "poller period in milliseconds (default 1000)")
        ->check(WholeNumber(1, 60000))
        ->type_name("N");
    app.add_flag("--trace", options.trace,
                 "with --simulate or --replay: print each request to stderr");
    app.add_option("--simulate-state", options.simulateState,
                   "with --simulate: load the product from FILE when it exists (else start from "
                   "SCENARIO) and save it back there when the run ends")
        ->type_name("FILE")
        ->needs(simulate);
    app.add_flag("--json", options.json,
                 "with --headless, --check or --list: every event as one JSON object per line on "
                 "stdout");
    app.add_flag("--list", options.list,
                 "list the products present (node, code location, USB identity, serial) "
                 "without sending any command, then exit: 0, or 3 when there is none")
        ->excludes("--update");
    app.add_flag("--check", options.check,
                 "find the product and judge its firmware as for Update F/W, never press it, "
                 "then exit: 0 when an update is available (statuses below)");
    app.add_option("--device", options.device,
                   "work on the product at NODE only (as --list shows it), when several are "
                   "connected")
        ->type_name("NODE");
    app.add_option("--serial", options.serial,
                   "work on the product with serial SERIAL only (as --list shows it); the run "
                   "follows it by its USB port through its restarts")
        ->type_name("SERIAL");
    app.add_flag("--all", options.all,
                 "one dialog per USB port holding a product, all at once: a line window, or "
                 "with --headless the terminal");
    // Held as text for OneOf's check and turned into realisticTiming only after parsing.
    std::string timing = "none";
    app.add_option("--simulate-timing", timing,
                   "with --simulate: none (answers at once) or realistic (eFlash latencies)")
        ->check(OneOf(kTimings))
        ->type_name("TIMING")
        ->needs(simulate);
    app.add_option("--simulate-restart-ms", options.restartMs,
                   "with --simulate: how long a restart keeps the product off the bus "
                   "(default: three ticks)")
        ->check(WholeNumber(0, 600000))
        ->type_name("N")
        ->needs(simulate);
    app.add_option("--simulate-move", options.moves,
                   "with --all: the simulated product of port FROM comes back from its first "
                   "restart on port TO (repeatable)")
        ->type_name("FROM:TO")
        ->needs(simulate);

    // Kept so --record-mask-serial can need it.
    auto* record = app.add_option("--record", options.record,
                                  "with --headless: write the session with the devices to FILE")
                       ->type_name("FILE")
                       ->excludes("--list");
    app.add_flag("--record-mask-serial", options.recordMaskSerial,
                 "with --record: serial numbers replaced in the recording")
        ->needs(record);
    app.add_option("--replay", options.replay,
                   "run on the terminal against the session recorded in FILE, with its "
                   "--update and --tick-ms; the output equals the recorded run's")
        ->type_name("FILE")
        ->excludes(simulate)
        ->excludes(record)
        ->excludes("--list");

    // Misread runs before CLI11 sees the words; when it finds something, the parse is skipped, the
    // options keep their defaults, and its reason is the one reported.
    std::string problem = Misread(app, argc, argv);
    try {
        if (problem.empty()) app.parse(argc, argv);
        // Each check below throws a ValidationError, a CLI11 ParseError, so it ends up in the same
        // catch and is worded like CLI11's own refusals.
        options.realisticTiming = timing == "realistic";
        if (options.trace && !options.scenario && !options.replay)
            throw CLI::ValidationError("--trace", "needs --simulate or --replay");
        // A recording replays --update and --tick-ms only: a check or a bound run would
        // replay as something else.
        if (options.record && (options.check || options.device || options.serial))
            throw CLI::ValidationError(
                "--record", options.check ? "not with --check" : "not with --device or --serial");
        if (options.record && !options.headless)
            throw CLI::ValidationError("--record", "records a run on the terminal; add --headless");
        // Set here, before the --device, --serial and --json checks, so --replay needs no
        // --headless for them; --record excludes --replay, so the --record check above is
        // unaffected.
        if (options.replay) options.headless = true;
        if (options.check && options.update)
            throw CLI::ValidationError("--check", "only asks and never presses; not with --update");
        if (options.check && (options.list || options.replay))
            throw CLI::ValidationError("--check",
                                       options.list ? "not with --list" : "not with --replay");
        // As with --replay: --check --json and --check --serial X pass without an explicit
        // --headless.
        if (options.check) options.headless = true;
        if (options.device || options.serial) {
            // With both given, the reason names --device.
            const char* name = options.device ? "--device" : "--serial";
            if (options.all)
                throw CLI::ValidationError(name, "chooses one product; --all takes every port");
            if (options.list || options.replay)
                throw CLI::ValidationError(name,
                                           options.list ? "not with --list" : "not with --replay");
            if (options.simulateState)
                throw CLI::ValidationError("--simulate-state",
                                           std::string("holds one product; not with ") + name);
            if (!options.headless)
                throw CLI::ValidationError(name, "binds a run on the terminal; add --headless");
        }
        // An empty path or one ending in '/' cannot be a file to load and save: "state/" is
        // refused as naming no file.
        if (options.simulateState &&
            (options.simulateState->empty() || options.simulateState->back() == '/'))
            throw CLI::ValidationError("--simulate-state",
                                       "names no file: '" + *options.simulateState + "'");
        if (options.all && options.simulateState)
            throw CLI::ValidationError("--simulate-state", "holds one product; not with --all");
        if (options.all && options.list)
            throw CLI::ValidationError("--all", "updates the products; not with --list");
        if (problem.empty() && options.json && !options.headless && !options.list)
            throw CLI::ValidationError("--json", "needs --headless or --list");
        // "--simulate application-old,none" without --all, --device or --serial is refused, and
        // every name of a list must be a known scenario.
        if (options.scenario) {
            auto names = sim::scenarioNames();
            auto list = SplitScenarios(*options.scenario);
            if (list.size() > 1 && !options.all && !options.device && !options.serial)
                throw CLI::ValidationError("--simulate",
                                           "a list of scenarios needs --all, --device or --serial");
            for (const auto& name : list)
                if (std::find(names.begin(), names.end(), name) == names.end())
                    throw CLI::ValidationError("--simulate", "unknown scenario '" + name + "'");
        }
        // Source ports already moved, so a product moves at most once.
        std::set<std::string> moved;
        for (const auto& text : options.moves) {
            if (!options.all)
                throw CLI::ValidationError("--simulate-move",
                                           "moves a product of a line; needs --all");
            auto move = SplitPortMove(text);
            if (!move)
                throw CLI::ValidationError(
                    "--simulate-move",
                    "bad move '" + text + "': FROM:TO, two ports such as 1-1:1-3");
            // --simulate-move needs --simulate, so by the time a move is read CLI11 has made sure
            // the scenario is set.
            auto list = SplitScenarios(*options.scenario);
            // Port "1-N" is the Nth scenario of the list; with "application-old,none,mask0210",
            // 1-1 and 1-3 hold a product, 1-2 does not, and 1-4 or any other port name holds none.
            auto holdsProduct = [&list](const std::string& port) {
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (port == "1-" + std::to_string(i + 1)) return list[i] != "none";
                return false;
            };
            if (!holdsProduct(move->from))
                throw CLI::ValidationError("--simulate-move",
                                           "port " + move->from + " holds no simulated product");
            // A product may go to a port outside the list, such as 1-4 above, or to one whose
            // scenario is "none", but not onto itself.
            if (move->to == move->from || holdsProduct(move->to))
                throw CLI::ValidationError("--simulate-move",
                                           "port " + move->to + " already holds a product");
            if (!moved.insert(move->from).second)
                throw CLI::ValidationError("--simulate-move",
                                           "the product of port " + move->from + " moves once");
        }
        // A port-scoped fault still has its rule checked; parseFault fills `reason`, which becomes
        // the refusal.
        for (const auto& fault : options.faults) {
            std::string reason;
            ScopedFault scoped = SplitFaultPort(fault);
            if (scoped.port && !options.all && !options.device && !options.serial)
                throw CLI::ValidationError(
                    "--fault", "a fault for one port needs --all, --device or --serial");
            if (!sim::parseFault(scoped.rule, reason))
                throw CLI::ValidationError("--fault", reason);
        }
        // Two further checks, each giving the option and reason to report; the first that objects
        // ends parsing.
        for (const auto& check : {CheckPortFaults, CheckPortMoves})
            if (auto wrong = check(options))
                throw CLI::ValidationError(wrong->option, wrong->reason);
    } catch (const CLI::ParseError& e) {
        // Both CLI11's errors and the checks above arrive here, all made plain by PlainWords.
        problem = PlainWords(e, app);
    }
    // A refused line gets the reason, the usage and a pointer to --help on `err`, and exit status
    // 64.
    if (!problem.empty()) {
        err << "quill-pcisp: " << problem << "\n"
            << UsageText(app) << "Try 'quill-pcisp --help' for more.\n";
        return kExitBadCommandLine;
    }
    // Help, completion and version come only after every check passed, in that order, so "--help
    // --version" prints help and "--help --bogus" prints the refusal.
    if (help) {
        out << HelpText(app, kExamples, app.get_footer());
        return 0;
    }
    if (completion) {
        auto scenarios = sim::scenarioNames();
        // The completion script learns the words behind the SCENARIO and TIMING type names.
        out << BashCompletion(app, {{"SCENARIO", {scenarios.begin(), scenarios.end()}},
                                    {"TIMING", {kTimings.begin(), kTimings.end()}}});
        return 0;
    }
    if (version) {
        // QUILL_VERSION must expand to a string literal, joined to the text at compile time.
        out << "quill-pcisp " QUILL_VERSION "\n";
        return 0;
    }
    return options;
}

}  // namespace frontend
