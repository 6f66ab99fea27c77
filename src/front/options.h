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

// The command line as an invocation, or the exit status to end with at once
// (after --help or --version, or a usage error, whose message it has
// printed).
std::variant<Invocation, int> parse_command_line(int argc, char** argv);

} // namespace korvex
