// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/options.h"

namespace frontend {

// Whether `name` is a USB port's name as the line shows it: a bus number, '-', a port number,
// and a further '.'-separated port number for each hub on the way (1-2, 1-1.4).
bool IsPortName(std::string_view name);

// Whether port `port` of a simulated line holds a product when the line starts: it is one of
// 1-1, 1-2, ... in the order of the --simulate list, and its scenario is not "none".
bool HoldsSimulatedProduct(const Options& options, const std::string& port);

// A command line the parser took but the line cannot carry out as asked: the option and what
// is wrong, in one line.
struct OptionProblem {
    std::string option;
    std::string reason;
};

// Faults scoped to one port: the port must be a port name and hold a simulated product, or
// the fault would never fire.
std::optional<OptionProblem> CheckPortFaults(const Options& options);
// Moves: each target a port name that no other move targets.
std::optional<OptionProblem> CheckPortMoves(const Options& options);

}  // namespace frontend
