// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <map>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace frontend {

// A bash completion script for `app`'s command line: every option's names after a dash, and
// after an option that takes a value, the words `values` lists for its value name (SCENARIO:
// the scenarios), file names for FILE and NODE, nothing for any other value.
std::string BashCompletion(const CLI::App& app,
                           const std::map<std::string, std::vector<std::string>>& values);

}  // namespace frontend
