// SPDX-License-Identifier: MIT
// The window front end's door in korvex: the module that holds it
// (korvex-window.so, with SDL) is loaded only now, so that a headless run
// never maps SDL and its libraries.
#include "front/run.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace korvex {

namespace {

constexpr const char* MODULE = "korvex-window.so";

// Beside the korvex binary (a build folder), or in the module folder of an
// installation, found from the bin folder (lib/<architecture>/korvex or
// lib/korvex: cmake/install.cmake).
std::vector<std::filesystem::path> module_places() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto dir = self.parent_path();
#ifdef KORVEX_MODULE_DIR_FROM_BIN
    return {dir / MODULE, (dir / KORVEX_MODULE_DIR_FROM_BIN / MODULE).lexically_normal()};
#else
    return {dir / MODULE, dir.parent_path() / "lib" / "korvex" / MODULE};
#endif
}

} // namespace

int run_window(const RunOptions& options) {
    // A missing magazine is told before any window opens.
    if (const Status s = check_magazine_dir(options.dir); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        return status::USAGE;
    }
    std::string why;
    for (const auto& place : module_places()) {
        std::error_code ec;
        if (!std::filesystem::exists(place, ec)) continue;
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            continue;
        }
        using Entry = int (*)(const RunOptions*);
        const auto entry = reinterpret_cast<Entry>(dlsym(module, "korvex_run_window"));
        if (!entry) {
            why = place.string() + " has no window entry";
            continue;
        }
        // Left loaded: SDL may still run handlers at exit.
        return entry(&options);
    }
    const std::string line =
        no_window_message(nullptr, nullptr,
                          why.empty() ? "this build has no window backend"
                                      : "cannot load the window backend (" + why + ")");
    std::fprintf(stderr, "%s\n", line.c_str());
    return status::NO_DISPLAY;
}

} // namespace korvex
