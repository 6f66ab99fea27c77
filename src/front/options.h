// The command line of korvex: which front end, and the run's options.
#pragma once

#include "front/run.h"

#include <variant>

namespace korvex {

enum class FrontEnd { Window, Headless };

struct Invocation {
    FrontEnd front = FrontEnd::Window;
    RunOptions options;
};

// A --screenshot name can be written: it ends in .png (in any case) and its
// folder exists. Checked before the run starts.
Status check_screenshot_path(const std::filesystem::path& path);

// The command line as an invocation, or the exit status to end with at once
// (after --help or --version, or a usage error, whose message it has
// printed).
std::variant<Invocation, int> parse_command_line(int argc, char** argv);

} // namespace korvex
