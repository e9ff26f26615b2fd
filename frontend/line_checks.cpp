// SPDX-License-Identifier: Apache-2.0
#include "frontend/line_checks.h"

#include <cctype>
#include <map>

namespace frontend {

namespace {

// One or more digits from `at`; where they end, or npos when there are none.
std::size_t Number(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    return end == at ? std::string_view::npos : end;
}

}  // namespace

bool IsPortName(std::string_view name) {
    // The name must open with a bus number followed by '-', so "1" and "1:2" fail here.
    std::size_t at = Number(name, 0);
    if (at == std::string_view::npos || at == name.size() || name[at] != '-') return false;
    // Each round reads one port number after a separator. Ending right after a number accepts, a
    // '.' loops for the next hub level, and anything else rejects, as does a separator with no
    // digits after it. So "1-1.4" passes, while "1-" and "1-1." fail.
    for (;;) {
        at = Number(name, at + 1);
        if (at == std::string_view::npos) return false;
        if (at == name.size()) return true;
        if (name[at] != '.') return false;
    }
}

bool HoldsSimulatedProduct(const Options& options, const std::string& port) {
    if (!options.scenario) return false;
    auto list = SplitScenarios(*options.scenario);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (port == "1-" + std::to_string(i + 1)) return list[i] != "none";
    return false;
}

std::optional<OptionProblem> CheckPortFaults(const Options& options) {
    for (const std::string& text : options.faults) {
        ScopedFault scoped = SplitFaultPort(text);
        // A fault with no port applies to every port and needs no check here.
        if (!scoped.port) continue;
        if (!IsPortName(*scoped.port))
            return OptionProblem{"--fault", "bad fault '" + text + "': '" + *scoped.port +
                                                "' is not a port name such as 1-2"};
        if (!HoldsSimulatedProduct(options, *scoped.port))
            return OptionProblem{"--fault", "bad fault '" + text + "': port " + *scoped.port +
                                                " holds no simulated product"};
    }
    return std::nullopt;
}

std::optional<OptionProblem> CheckPortMoves(const Options& options) {
    std::map<std::string, std::string> fromOf;  // target -> the port whose product goes there
    for (const std::string& text : options.moves) {
        auto move = SplitPortMove(text);
        if (!move) continue;  // the move's own check says what is wrong with it
        // emplace keeps the first move to a target. A second move to the same target fails to be
        // added and is reported with the port of the first.
        auto [taken, added] = fromOf.emplace(move->to, move->from);
        if (!added)
            return OptionProblem{
                "--simulate-move",
                "port " + move->to + " already receives the product of port " + taken->second};
    }
    return std::nullopt;
}

}  // namespace frontend
