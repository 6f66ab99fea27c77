// SPDX-License-Identifier: MIT
// korvex-pack new DIR: writes a starter issue (authoring/starter.h) that
// builds and reads at once.
#include "authoring/starter.h"
#include "tools/pack/commands.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

namespace korvex::pack {

namespace {

// Has write_starter_issue fill the folder, then prints the commands that build and read it;
// add_new binds DIR and passes the exit code on.
int run_new(const std::string& dir) {
    if (const Status s = write_starter_issue(dir); !s) {
        std::cerr << "korvex-pack: " << s.message() << '\n';
        return 1;
    }
    // The build goes into a subfolder of the issue: for "demo" the lines give "build demo
    // demo/out" and "-C demo/out".
    std::cout << "korvex-pack: a starter issue is in " << dir << "\n"
              << "  build it:  korvex-pack build " << dir << " " << dir << "/out\n"
              << "  read it:   korvex -C " << dir << "/out\n";
    return 0;
}

void add_new(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "new", "Write a starter issue into a new folder: one menu page, three articles, the "
               "closing screen, the art and its palette; it builds and reads at once");
    // The option writes here during parsing, after add_new has returned; the callback's copy of
    // the pointer keeps the string alive.
    auto dir = std::make_shared<std::string>();
    cmd->add_option("DIR", *dir, "the folder to make (new, or empty)")->required();
    cmd->callback([dir] { set_exit_code(run_new(*dir)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_new);
