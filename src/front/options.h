// SPDX-License-Identifier: MIT
// The command line of korvex: which front end, and the run's options.
#pragma once

#include "front/run.h"

#include <optional>
#include <string>
#include <variant>

namespace korvex {

enum class FrontEnd { Window, Headless, Terminal };

struct Invocation {
    FrontEnd front = FrontEnd::Window;
    RunOptions options;
    TerminalOutput terminal = TerminalOutput::Auto; // with FrontEnd::Terminal
    // --find WORDS: list the article pages that hold them instead of a run.
    std::optional<std::string> find;
};

// A --screenshot name can be written: it ends in .png (in any case) and its
// folder exists. Checked before the run starts.
Status check_screenshot_path(const std::filesystem::path& path);

// Where korvex runs when no front end is named: in the terminal when neither
// DISPLAY nor WAYLAND_DISPLAY is set (or empty) and standard input and
// output are terminals, else in a window.
FrontEnd default_front_end(const char* display, const char* wayland_display, bool stdin_tty,
                           bool stdout_tty);

// The command line as an invocation, or the exit status to end with at once
// (after --help or --version, or a usage error, whose message it has
// printed).
std::variant<Invocation, int> parse_command_line(int argc, char** argv);

} // namespace korvex
