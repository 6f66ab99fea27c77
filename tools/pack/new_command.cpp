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

// Writes a starter issue into the folder named on the command line, then prints the commands that
// build and read it. add_new ties the options to shared storage that the parser fills, and its
// callback passes them to run_new. A failed write prints one line and gives status 1.
int run_new(const std::string& dir, const StarterOptions& options) {
    if (const Status s = write_starter_issue(dir, options); !s) {
        std::cerr << "korvex-pack: " << s.message() << '\n';
        return 1;
    }
    // The folder is repeated as it was typed: for `zine` the lines read `korvex-pack build zine
    // zine/out` and `korvex -C zine/out`.
    std::cout << "korvex-pack: a starter issue is in " << dir << "\n"
              << "  build it:  korvex-pack build " << dir << " " << dir << "/out\n"
              << "  read it:   korvex -C " << dir << "/out\n";
    return 0;
}

void add_new(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "new", "Write a starter issue into a new folder: one menu page, three articles, the "
               "closing screen, the art and its palette; it builds and reads at once");
    auto dir = std::make_shared<std::string>();
    // Options left off the command line keep the values StarterOptions starts with, because CLI11
    // writes only to those that were given.
    auto options = std::make_shared<StarterOptions>();
    cmd->add_option("DIR", *dir, "the folder to make (new, or empty)")->required();
    cmd->add_option("--title", options->title,
                    "The issue's title: into the contents, the menu's heading, the closing "
                    "screen, the backdrop's footer and page 0's strip");
    // The range includes both ends: 1 and 9999 pass, 0 and 10000 do not. The check runs during
    // parsing, so a bad number ends in main with status 2 before run_new is called and before any
    // file is written.
    cmd->add_option("--number", options->number, "The issue's number (1 when not given)")
        ->check(CLI::Range(1, 9999));
    // Both pointers are captured by value, which keeps the folder name and the options alive after
    // add_new returns.
    cmd->callback([dir, options] { set_exit_code(run_new(*dir, *options)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_new);
