// SPDX-License-Identifier: MIT
// Finding the installed sample issue from the running binary's place.
#include "front/sample_issue.h"

#include "front/run.h"

#include <system_error>

#ifndef KORVEX_SAMPLE_FROM_BIN
#define KORVEX_SAMPLE_FROM_BIN "../share/korvex"
#endif
#ifndef KORVEX_SAMPLE_DIR
#define KORVEX_SAMPLE_DIR "/usr/share/korvex"
#endif

namespace korvex {

std::optional<std::filesystem::path> installed_sample_dir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the first candidate is an empty path and is skipped, leaving
    // only the fixed folder. Otherwise, with the default above, /opt/k/bin/korvex gives
    // /opt/k/share/korvex: lexically_normal folds the ".." without consulting the disk.
    for (const fs::path& dir :
         {ec ? fs::path() : (exe.parent_path() / KORVEX_SAMPLE_FROM_BIN).lexically_normal(),
          fs::path(KORVEX_SAMPLE_DIR)})
        if (!dir.empty() && check_magazine_dir(dir)) return dir;
    return std::nullopt;
}

} // namespace korvex
