// SPDX-License-Identifier: Apache-2.0
// The command line: any words, up to a dozen. Parsing never throws; it answers 0 only for an
// exact help or version word, 64 when it refuses, or gives options that all hold: a known
// scenario, faults that parse and need it, a trace only of a simulation or a replay, a tick
// period in range.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "frontend/options.h"
#include "fuzz/fuzz_input.h"
#include "sim/fault_injection.h"
#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput input(data, size);
    std::vector<std::string> words{"quill-pcisp"};
    while (!input.empty() && words.size() < 13) words.push_back(input.word());
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);

    std::ostream discard(nullptr);
    auto result =
        frontend::ParseOptions(static_cast<int>(words.size()), argv.data(), discard, discard);
    if (const int* status = std::get_if<int>(&result)) {
        if (*status != 0 && *status != frontend::kExitBadCommandLine) __builtin_trap();
        // Status 0 means "update complete" to a script: only an exact help or version word.
        if (*status == 0 && std::none_of(words.begin() + 1, words.end(), [](const std::string& w) {
                return w == "--help" || w == "-h" || w == "--version";
            }))
            __builtin_trap();
        return 0;
    }
    const auto& options = std::get<frontend::Options>(result);
    if (options.tickMs < 1 || options.tickMs > 60000) __builtin_trap();
    if (options.scenario) {
        auto names = sim::scenarioNames();
        if (std::find(names.begin(), names.end(), *options.scenario) == names.end())
            __builtin_trap();
    } else if (!options.faults.empty() || (options.trace && !options.replay)) {
        __builtin_trap();
    }
    for (const auto& fault : options.faults) {
        std::string problem;
        if (!sim::parseFault(fault, problem)) __builtin_trap();
    }
    return 0;
}
