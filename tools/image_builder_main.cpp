// SPDX-License-Identifier: Apache-2.0
// quill-image-builder OUTPUT_DIR: writes the demo image set the updater embeds.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/demo_set.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 64;
    }
    std::filesystem::path directory(argv[1]);
    std::error_code ec;
    // create_directories makes any parents and does not fail when the folder already exists; the
    // error_code form reports a failure instead of throwing.
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::string error;
    // On failure the reason names the file that could not be written; files written before it
    // remain.
    if (!sim::writeDemoSet(directory, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
