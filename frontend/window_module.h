// SPDX-License-Identifier: Apache-2.0
#pragma once

// The window front-end is a module of its own, loaded by quill-pcisp only when a window is
// asked for, so that the terminal tool never maps Qt. This is the one function it exports.

// The file name of the module, and where it is looked for: next to the executable (the build
// tree), then in the folder it is installed to, relative to the executable's own folder.
inline constexpr const char* kWindowModuleName = "quill-pcisp-window.so";
inline constexpr const char* kWindowModuleInstallDir = "../lib/quill-pcisp";
inline constexpr const char* kWindowEntryPointName = "quill_pcisp_window_main";

// Runs the tool's window for the command line argc/argv (already accepted by the caller) until
// it is closed; returns the exit status. `version` is the caller's version: a module of another
// version refuses to run.
extern "C" {
using QuillWindowEntryPoint = int (*)(const char* version, int argc, char** argv);
int quill_pcisp_window_main(const char* version, int argc, char** argv);
}
