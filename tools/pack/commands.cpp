// SPDX-License-Identifier: MIT
// korvex-pack's table of subcommands, which each command file registers
// itself in, and the exit code a command leaves.
#include "tools/pack/commands.h"

namespace korvex::pack {

std::vector<Register>& command_registry() {
    static std::vector<Register> registry;
    return registry;
}

namespace {
int g_exit_code = 0;
}

void set_exit_code(int code) {
    g_exit_code = code;
}
int exit_code() {
    return g_exit_code;
}

} // namespace korvex::pack
