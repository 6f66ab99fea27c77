// SPDX-License-Identifier: MIT
// korvex: the magazine reader. The command line chooses the front end.
#include "front/find.h"
#include "front/options.h"
#include "front/run.h"
#include "util/standard_files.h"

#include <cstdio>

// Maps the parsed command line to one action and ends with its exit status. An int from the parser
// ends the program at once. A find request is tested before the front end, because it leaves that
// field at its default and prints hits instead of starting a run.
int main(int argc, char** argv) {
    using namespace korvex;
    keep_standard_files_open();
    auto parsed = parse_command_line(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const Invocation& invocation = std::get<Invocation>(parsed);
    if (invocation.find) {
        auto files = open_magazine(invocation.options.dir);
        if (!files) {
            std::fprintf(stderr, "korvex: %s\n", files.message().c_str());
            return status::USAGE;
        }
        return run_find(**files, *invocation.find);
    }
    switch (invocation.front) {
    case FrontEnd::Headless:
        return run_headless(invocation.options);
    case FrontEnd::Terminal:
        return run_terminal(invocation.options, invocation.terminal);
    case FrontEnd::Window:
        break;
    }
    // Outside the switch, so that a value is returned on every path.
    return run_window(invocation.options);
}
