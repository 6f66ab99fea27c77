// SPDX-License-Identifier: MIT
// Coming back: the window and the terminal remember, for each issue, the
// position where the reader last stood (docs/positions.md), in
// $XDG_STATE_HOME/korvex/positions.
#pragma once

#include "front/run.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace korvex {

// The state file: $XDG_STATE_HOME/korvex/positions, else
// $HOME/.local/state/korvex/positions; nothing without either.
std::optional<std::filesystem::path> positions_file(const char* xdg_state_home, const char* home);

// The file's lines, identity to position text. A line that is not an
// identity and a position makes `damaged` the number of the first such line
// (1 for a file that is there but cannot be read).
std::map<std::string, std::string> read_positions(const std::filesystem::path& file, int& damaged);

// Writes the file whole: beside it first, then renamed over it.
bool write_positions(const std::filesystem::path& file,
                     const std::map<std::string, std::string>& positions);

// Makes the run remember its positions (options.on_position), and with
// resume open the one remembered (options.open_keys). Every fault of the
// state file is one warning on standard error; the run goes on.
void remember_positions(RunOptions& options, bool resume);

} // namespace korvex
