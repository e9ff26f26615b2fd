// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace frontend {

struct Options {
    bool headless = false;
    std::optional<std::string> scenario;  // --simulate
    std::vector<std::string> faults;      // --fault CMD:KIND[:COUNT]
    bool update = false;
    int tickMs = 1000;
    bool trace = false;
    std::optional<std::string> simulateState;  // --simulate-state FILE
    bool json = false;                         // events as JSON lines
    bool list = false;                         // list the products present and exit
    bool all = false;                          // --all: one dialog per USB port
    bool realisticTiming = false;              // --simulate-timing realistic
    std::vector<std::string> moves;            // --simulate-move FROM:TO
    std::optional<std::uint64_t> restartMs;    // --simulate-restart-ms N
    bool check = false;                        // --check: assess, never press
    std::optional<std::string> device;         // --device NODE: the one product to work on
    std::optional<std::string> serial;         // --serial SERIAL: the one product to work on
    std::optional<std::string> record;         // --record FILE: the session written there
    bool recordMaskSerial = false;             // serial numbers masked in the recording
    std::optional<std::string> replay;         // --replay FILE: a recording instead of devices
    // Set by the line for each of its dialogs: the port, and the product's place in --simulate.
    std::optional<std::string> port;
    std::size_t portIndex = 0;
};

// A --fault rule, optionally scoped to one port: [PORT:]CMD:KIND[:COUNT]. A port has a '-'
// (1-2, 1-1.4), a command name never does.
struct ScopedFault {
    std::optional<std::string> port;
    std::string rule;
};
ScopedFault SplitFaultPort(const std::string& text);

// A --simulate-move: the simulated product of port `from` comes back from its first restart on
// port `to`. Nothing when the text is not FROM:TO with two port names.
struct PortMove {
    std::string from;
    std::string to;
};
std::optional<PortMove> SplitPortMove(const std::string& text);

// The scenarios of --simulate, which with --all may be a comma-separated list.
std::vector<std::string> SplitScenarios(const std::string& text);

inline constexpr int kExitBadCommandLine = 64;

// The parsed options, or the exit status when the command line has been answered (--help,
// --version: 0) or refused (64, with a one-line reason and the usage on `err`).
std::variant<Options, int> ParseOptions(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err);

}  // namespace frontend
