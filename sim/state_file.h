// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>

#include "sim/product_state.h"

namespace sim {

// What reading a state file found.
struct LoadedState {
    bool absent = false;                // no file: the caller starts from a scenario
    std::optional<ProductState> state;  // the product it holds
    std::string error;                  // why the file was refused (neither of the above)
};

// Reads and checks a state file; never changes it. A path that is not a regular file (a FIFO,
// a device, a socket, a folder) is refused without being opened.
LoadedState loadStateFile(const std::string& path);

// Checks that a state file can be created next to where `path` will be: the folder exists
// and takes a new file. Empty when it can, the reason otherwise.
std::string checkStateFolder(const std::string& path);

// Writes the state so that `path` holds either its old content or the whole new one, never a
// part: a temporary file in the same folder, flushed to the disk, then renamed over `path`.
// Empty on success, the reason otherwise (the old file is then left as it was).
std::string saveStateFile(const std::string& path, const ProductState& state);

}  // namespace sim
