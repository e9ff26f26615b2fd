// SPDX-License-Identifier: Apache-2.0
#include "frontend/window_loader.h"

#include <dlfcn.h>

#include <memory>
#include <system_error>

#include "frontend/window_module.h"

namespace frontend {

namespace {

// Deleter for the unique_ptr below, so the handle is dlclosed on every return path, including
// after `entry` returns.
struct ModuleCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

void AdviseHeadless(std::ostream& err) {
    err << "Install the package quill-pcisp-gui for the window, or run with --headless to use "
           "the terminal.\n";
}

}  // namespace

// For example, /usr/bin/quill-pcisp gives /usr/bin/quill-pcisp-window.so, then
// /usr/lib/quill-pcisp/quill-pcisp-window.so once lexically_normal folds the "..".
std::vector<std::filesystem::path> WindowModuleCandidates(const std::filesystem::path& executable) {
    std::filesystem::path folder = executable.parent_path();
    return {folder / kWindowModuleName,
            (folder / kWindowModuleInstallDir / kWindowModuleName).lexically_normal()};
}

int RunWindowModule(int argc, char** argv, std::ostream& err) {
    std::error_code error;
    // On Linux this link names the running executable's own file, so the lookup does not depend on
    // the working directory or argv[0].
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        err << "quill-pcisp: cannot find the window module: " << error.message() << "\n";
        AdviseHeadless(err);
        return kExitNoWindow;
    }
    auto candidates = WindowModuleCandidates(executable);
    for (const auto& path : candidates) {
        // A path whose existence check fails is skipped like a missing one; `error` is reused for
        // each check.
        if (!std::filesystem::exists(path, error)) continue;
        // Qt is not built to be unloaded; the module stays mapped until the process ends.
        ModuleHandle module(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
        // A candidate that exists but does not load ends the search; the next candidate is not
        // tried.
        if (!module) {
            const char* reason = ::dlerror();
            err << "quill-pcisp: cannot load the window: " << (reason ? reason : path.c_str())
                << "\n";
            AdviseHeadless(err);
            return kExitNoWindow;
        }
        auto entry =
            reinterpret_cast<QuillWindowEntryPoint>(::dlsym(module.get(), kWindowEntryPointName));
        if (entry == nullptr) {
            err << "quill-pcisp: " << path.string() << " is not the tool's window module\n";
            AdviseHeadless(err);
            return kExitNoWindow;
        }
        // Passing this build's version lets the module refuse to run under a tool of another
        // version.
        return entry(QUILL_VERSION, argc, argv);
    }
    // The message names the folders of the first and last candidates.
    err << "quill-pcisp: the window is not installed (no " << kWindowModuleName << " in "
        << candidates.front().parent_path().string() << " or "
        << candidates.back().parent_path().string() << ").\n";
    AdviseHeadless(err);
    return kExitNoWindow;
}

}  // namespace frontend
