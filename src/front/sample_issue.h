// SPDX-License-Identifier: MIT
// Where the installed sample issue is, for the message of a korvex started
// without -C in a folder that holds no issue.
#pragma once

#include <filesystem>
#include <optional>

namespace korvex {

// The installed sample issue's folder, when it holds the three archive
// files: beside the running binary first (share/korvex of the tree it was
// installed or unpacked into), then where the build installs it.
std::optional<std::filesystem::path> installed_sample_dir();

} // namespace korvex
