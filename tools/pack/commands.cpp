// SPDX-License-Identifier: MIT
// korvex-pack's table of subcommands, which each command file registers
// itself in, and the exit code a command leaves.
#include "tools/pack/commands.h"

#include <algorithm>
#include <iostream>
#include <string_view>

namespace korvex::pack {

namespace {

struct Registered {
    // A view into the __FILE__ literal the macro passes, which lasts as long as the program.
    std::string_view file;
    Register add;
};

std::vector<Registered>& registered() {
    // Made on first use, because registrars in other files call in during static initialisation,
    // whose order across files is not fixed.
    static std::vector<Registered> registry;
    return registry;
}

int g_exit_code = 0;

} // namespace

void register_command(const char* source_file, Register r) {
    std::string_view file = source_file;
    // Without a slash, find_last_of gives npos and adding 1 wraps to 0, so the name stays whole.
    file.remove_prefix(file.find_last_of('/') + 1);
    registered().push_back({file, r});
}

std::vector<Register> command_registry() {
    // A copy, so sorting leaves the registry in registration order.
    auto sorted = registered();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Registered& a, const Registered& b) { return a.file < b.file; });
    std::vector<Register> out;
    for (const auto& r : sorted) out.push_back(r.add);
    return out;
}

void set_exit_code(int code) {
    g_exit_code = code;
}
int exit_code() {
    return g_exit_code;
}

int fail(const std::string& message) {
    std::cerr << "korvex-pack: " << message << '\n';
    return 1;
}

int report(const Status& s) {
    if (s) return 0;
    return fail(s.message());
}

} // namespace korvex::pack
