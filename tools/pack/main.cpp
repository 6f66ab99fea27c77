// SPDX-License-Identifier: MIT
// korvex-pack: builds the archive files of an issue and takes them apart.
#include "tools/pack/commands.h"
#include "tools/pack/escaped_errors.h"
#include "util/standard_files.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

// Sets up the error filter and the command line, lets each registered command add its subcommand,
// and runs the chosen one from inside CLI11's parse. Commands leave their status through
// set_exit_code, and it is returned at the end. A command line that cannot be used ends with 2,
// whichever check refuses it.
int main(int argc, char** argv) {
    korvex::keep_standard_files_open();
    // Must come before the first message, since those below quote arguments as the user typed
    // them.
    korvex::pack::escape_standard_error();
    CLI::App app{"korvex-pack: the authoring toolkit of the KORVEX disk magazine.", "korvex-pack"};
    app.set_version_flag("--version", std::string("korvex-pack ") + KORVEX_VERSION);
    app.require_subcommand(1);
    // Every message begins with the program's name, and names what went wrong.
    app.failure_message([](const CLI::App* a, const CLI::Error& e) {
        std::string where = a->get_parent() ? a->get_name() + ": " : "";
        return "korvex-pack: " + where + e.what() + "\nRun with --help for more information.\n";
    });
    // Has to run before the name check, which lists the subcommands, and before the parse, which
    // looks them up.
    for (auto* reg : korvex::pack::command_registry()) reg(app);
    // Only a first argument that is not an option is checked here; an empty command line or a
    // leading option goes straight to the parser.
    if (argc > 1 && argv[1][0] != '-') {
        const std::string name = argv[1];
        bool known = false;
        std::string names;
        // With a filter, CLI11 returns the registered subcommands that pass it; without one it
        // would return those already parsed, and at this point there are none.
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
            known = known || sub->get_name() == name;
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        if (!known) {
            std::cerr << "korvex-pack: unknown subcommand '" << name << "'; the subcommands are "
                      << names << "\n";
            return 2;
        }
    }
    try {
        // The chosen subcommand's callback runs inside this call, so its work is done when parse
        // returns.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        // --help and --version also arrive as a ParseError, with code 0. CLI11's various other
        // codes are all folded into 2.
        return rc == 0 ? 0 : 2;
    }
    return korvex::pack::exit_code();
}
