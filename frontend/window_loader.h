// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

namespace frontend {

// The exit status when a window is asked for but the window module cannot be loaded.
inline constexpr int kExitNoWindow = 69;

// Where the window module is looked for, in order, for the executable at `executable`.
std::vector<std::filesystem::path> WindowModuleCandidates(const std::filesystem::path& executable);

// Loads the window module and runs the window for argc/argv; returns its exit status. Without
// the module, tells on `err` which package brings it and that --headless needs none, and
// returns kExitNoWindow.
int RunWindowModule(int argc, char** argv, std::ostream& err);

}  // namespace frontend
