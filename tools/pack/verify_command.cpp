// SPDX-License-Identifier: MIT
// korvex-pack verify DIR: loads every item the reader can ask for, as the
// reader loads it, and prints a table of the results (authoring/verify.h).
#include "authoring/verify.h"
#include "authoring/whole_write.h"
#include "tools/pack/commands.h"
#include "tools/pack/issue_input.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace korvex::pack {

namespace {

// Works in two stages. The early checks each stop at the first problem, with a message on stderr
// and a return of 1; past them, all item and checksum results are gathered before any is printed,
// so one run reports every fault they hold. The table and checksums go to stdout and the faults to
// stderr, so the table can be redirected alone. add_verify ties this to the subcommand and passes
// the result to set_exit_code.
int run_verify(const std::string& given) {
    const auto input = IssueInput::open(given);
    if (!input) {
        std::cerr << "korvex-pack: " << input.message() << '\n';
        return 1;
    }
    const std::string dir = input->dir().string();
    std::error_code ec;
    // With ec passed, a failed lookup gives false instead of throwing, so a missing path ends in
    // this message too.
    if (!std::filesystem::is_directory(dir, ec)) {
        std::cerr << "korvex-pack: " << dir << ": not a folder or an issue's zip\n";
        return 1;
    }
    const std::filesystem::path folder(dir);
    // One archive is enough to go on: a folder with just korvex2.dat passes.
    if (!find_archive_file(folder, "korvex1.dat") && !find_archive_file(folder, "korvex2.dat") &&
        !find_archive_file(folder, "korvex3.dat")) {
        std::cerr << "korvex-pack: " << dir
                  << ": no archive files here (korvex1.dat, korvex2.dat, korvex3.dat); "
                     "build them with korvex-pack build\n";
        return 1;
    }
    if (write_cut_short(folder)) {
        // Its archives may be of two builds until the next one recovers them.
        std::cerr << "korvex-pack: " << dir << ": a build into this folder was cut short ("
                  << WRITE_JOURNAL
                  << " is here); the next korvex-pack build into it puts a whole issue back\n";
        return 1;
    }
    const std::vector<VerifyRow> rows = verify_issue(dir);
    const ChecksumSummary sums = verify_checksums(dir);
    std::cout << format_verify_table(rows) << format_checksums(sums);
    // Goes from 0 to 1 and never back: two bad rows and one checksum fault print three lines and
    // still return 1.
    int rc = 0;
    for (const VerifyRow& r : rows)
        if (!r.ok()) {
            std::cerr << "korvex-pack: " << r.fault << '\n';
            rc = 1;
        }
    for (const std::string& f : sums.faults) {
        std::cerr << "korvex-pack: " << f << '\n';
        rc = 1;
    }
    return rc;
}

void add_verify(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "verify", "Load every item the reader can ask for from an issue's archive files and "
                  "check it; exit status 1 if any fails");
    // CLI11 writes to this string while parsing, after add_verify has returned, so a local would
    // dangle; the callback's copy of the pointer keeps it alive.
    auto dir = std::make_shared<std::string>();
    cmd->add_option("DIR", *dir,
                    "the folder with korvex1.dat, korvex2.dat and korvex3.dat, or the issue's zip")
        ->required();
    cmd->callback([dir] { set_exit_code(run_verify(*dir)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_verify);
