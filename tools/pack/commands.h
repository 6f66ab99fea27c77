// SPDX-License-Identifier: MIT
// The subcommands of korvex-pack. Each source file of tools/pack registers
// its own with a static KORVEX_PACK_COMMAND(register_function):
//
//   static void add_list(CLI::App& app) {
//       auto* cmd = app.add_subcommand("list", "...");
//       cmd->callback([=] { korvex::pack::set_exit_code(run_list(...)); });
//   }
//   KORVEX_PACK_COMMAND(add_list);
//
// Exit codes: 0 success, 1 the input is bad or a check failed (one line on
// stderr says what and where), 2 bad command line.
#pragma once

#include <vector>

namespace CLI {
class App;
}

namespace korvex::pack {

using Register = void (*)(CLI::App&);

std::vector<Register>& command_registry();
void set_exit_code(int code);
int exit_code();

struct Registrar {
    explicit Registrar(Register r) { command_registry().push_back(r); }
};

} // namespace korvex::pack

#define KORVEX_PACK_CONCAT2(a, b) a##b
#define KORVEX_PACK_CONCAT(a, b) KORVEX_PACK_CONCAT2(a, b)
#define KORVEX_PACK_COMMAND(fn)                                                                    \
    static const ::korvex::pack::Registrar KORVEX_PACK_CONCAT(korvex_pack_registrar_, __LINE__) {  \
        fn                                                                                         \
    }
