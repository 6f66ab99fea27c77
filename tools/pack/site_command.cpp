// SPDX-License-Identifier: MIT
// korvex-pack site ISSUE_DIR OUT_DIR: a static web site of one issue, the
// reader's page, script and WebAssembly beside the issue's three archive
// files, ready for any static web server.
#include "authoring/whole_write.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"
#include "tools/pack/issue_input.h"
#include "tools/pack/site_files.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace korvex::pack {

namespace {

namespace fs = std::filesystem;

int run_site(const std::string& given, const std::string& out, const std::string& web) {
    const auto input = IssueInput::open(given);
    if (!input) {
        std::cerr << "korvex-pack: " << input.message() << '\n';
        return 1;
    }
    const std::string issue = input->dir().string();
    std::error_code ec;
    if (!fs::is_directory(issue, ec)) {
        std::cerr << "korvex-pack: " << issue << ": not a folder\n";
        return 1;
    }
    const auto archives = find_archives(issue);
    if (!archives) {
        std::cerr << "korvex-pack: " << archives.message() << '\n';
        return 1;
    }
    const auto page = find_page_dir(web);
    if (!page) {
        std::cerr << "korvex-pack: " << page.message() << '\n';
        return 1;
    }
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out, ec)) {
        std::cerr << "korvex-pack: " << out << ": cannot be made a folder\n";
        return 1;
    }
    // The archives under their own names in lower case: the page asks for
    // them so, and web servers match names exactly. All go in as a whole: a
    // failure or a kill never leaves a site of old and new files.
    std::vector<std::pair<fs::path, std::string>> copies;
    for (const char* f : PAGE_FILES) copies.emplace_back(*page / f, f);
    for (const char* f : PAGE_EXTRAS)
        if (fs::is_regular_file(*page / f, ec)) copies.emplace_back(*page / f, f);
    for (std::size_t i = 0; i < archives->size(); ++i)
        copies.emplace_back((*archives)[i], SITE_ARCHIVES[i]);
    std::vector<std::vector<std::uint8_t>> contents;
    for (const auto& [from, to] : copies) {
        auto bytes = read_file(from.string());
        if (!bytes) {
            std::cerr << "korvex-pack: " << bytes.message() << '\n';
            return 1;
        }
        contents.push_back(std::move(*bytes));
    }
    std::vector<FileToWrite> files;
    for (std::size_t i = 0; i < copies.size(); ++i)
        files.push_back({copies[i].second, contents[i]});
    std::vector<std::string> notes;
    const Status written = write_files_whole(out, files, notes);
    for (const std::string& n : notes) std::cerr << "korvex-pack: " << n << '\n';
    if (!written) {
        std::cerr << "korvex-pack: " << written.message() << '\n';
        return 1;
    }
    std::cout << out << ": the issue's site (" << copies.size()
              << " files); serve the folder with any static web server\n";
    return 0;
}

void add_site(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "site", "Make a static web site of an issue: the reader's page, script and WebAssembly "
                "with the issue's three archive files, for any static web server");
    auto issue = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    auto web = std::make_shared<std::string>();
    cmd->add_option("ISSUE_DIR", *issue,
                    "the folder with korvex1.dat, korvex2.dat and korvex3.dat, or the issue's zip")
        ->required();
    cmd->add_option("OUT_DIR", *out, "the site's folder (made if missing; its files are replaced)")
        ->required();
    cmd->add_option("--web", *web,
                    "the folder of the reader's page (the web build's site folder); by default "
                    "the installed one (share/korvex/web), else this build's, else this source "
                    "tree's build/web/site")
        ->option_text("DIR");
    cmd->callback([=] { set_exit_code(run_site(*issue, *out, *web)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_site);
