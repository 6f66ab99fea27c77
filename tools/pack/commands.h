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

#include "util/result.h"

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace korvex::pack {

using Register = void (*)(CLI::App&);

// The registered commands in the order of their source files' names (and of
// registration within a file): the order of --help and of the list of
// subcommands, whatever order the files' static objects are made in.
std::vector<Register> command_registry();
void register_command(const char* source_file, Register r);
void set_exit_code(int code);
int exit_code();

// "korvex-pack: MESSAGE" on stderr; returns 1, the exit code of bad input.
int fail(const std::string& message);
// 0 for a status that holds, else as fail() with its message.
int report(const Status& s);

struct Registrar {
    Registrar(const char* source_file, Register r) { register_command(source_file, r); }
};

} // namespace korvex::pack

#define KORVEX_PACK_CONCAT2(a, b) a##b
#define KORVEX_PACK_CONCAT(a, b) KORVEX_PACK_CONCAT2(a, b)
#define KORVEX_PACK_COMMAND(fn)                                                                    \
    static const ::korvex::pack::Registrar KORVEX_PACK_CONCAT(korvex_pack_registrar_,              \
                                                              __COUNTER__) {                       \
        __FILE__, fn                                                                               \
    }
