// SPDX-License-Identifier: MIT
// korvex: the magazine reader. The command line chooses the front end.
#include "front/find.h"
#include "front/options.h"
#include "util/standard_files.h"

int main(int argc, char** argv) {
    using namespace korvex;
    keep_standard_files_open();
    auto parsed = parse_command_line(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const Invocation& invocation = std::get<Invocation>(parsed);
    if (invocation.find) return run_find(invocation.options.dir, *invocation.find);
    switch (invocation.front) {
    case FrontEnd::Headless:
        return run_headless(invocation.options);
    case FrontEnd::Terminal:
        return run_terminal(invocation.options, invocation.terminal);
    case FrontEnd::Window:
        break;
    }
    return run_window(invocation.options);
}
