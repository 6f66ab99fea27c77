// korvex-pack: builds the archive files of an issue and takes them apart.
#include "tools/pack/commands.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App app{"korvex-pack: the authoring toolkit of the KORVEX disk magazine.", "korvex-pack"};
    app.set_version_flag("--version", std::string("korvex-pack ") + KORVEX_VERSION);
    app.require_subcommand(1);
    for (auto* reg : korvex::pack::command_registry()) reg(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }
    return korvex::pack::exit_code();
}
