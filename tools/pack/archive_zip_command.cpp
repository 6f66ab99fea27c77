// SPDX-License-Identifier: MIT
// korvex-pack zip ISSUE_DIR FILE.zip: the issue as one file, as issues are
// passed around: its three archive files and KORVEX.NFO, when there is one.
#include "tools/pack/commands.h"
#include "zip/issue_zip.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

namespace korvex::pack {

namespace {

int run_zip(const std::string& dir, const std::string& zip) {
    if (const Status s = write_issue_zip(dir, zip); !s) {
        std::cerr << "korvex-pack: " << s.message() << '\n';
        return 1;
    }
    // What the reader would refuse is not written as if it were sound.
    if (const auto check = read_issue_zip(zip); !check) {
        std::cerr << "korvex-pack: " << check.message() << '\n';
        return 1;
    }
    std::cout << zip << ": the issue of " << dir << " as one zip\n";
    return 0;
}

void add_zip(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "zip", "Write an issue as one zip file: its three archive files, and KORVEX.NFO when the "
               "folder has one (korvex, the browser page and korvex-pack read it as the folder)");
    auto dir = std::make_shared<std::string>();
    auto zip = std::make_shared<std::string>();
    cmd->add_option("ISSUE_DIR", *dir, "the folder with korvex1.dat, korvex2.dat and korvex3.dat")
        ->required();
    cmd->add_option("FILE", *zip, "the zip file to write (replaced if it exists)")->required();
    cmd->callback([=] { set_exit_code(run_zip(*dir, *zip)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_zip);
