// SPDX-License-Identifier: MIT
// korvex-pack site ISSUE_DIR OUT_DIR: a static web site of one issue, the
// reader's page, script and WebAssembly beside the issue's three archive
// files, ready for any static web server.
#include "authoring/source_text.h"
#include "authoring/whole_write.h"
#include "formats/contents.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"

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

constexpr const char* ARCHIVES[] = {"korvex1.dat", "korvex2.dat", "korvex3.dat"};
constexpr const char* PAGE_FILES[] = {"index.html", "korvex-page.js", "korvex-web.js",
                                      "korvex-web.wasm"};

// The entry of dir named `name` in any case.
std::optional<fs::path> find_in(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::is_regular_file(dir / name, ec)) return dir / name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        for (char& c : entry) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (entry == name && fs::is_regular_file(it->path(), ec)) return it->path();
    }
    return std::nullopt;
}

bool has_page(const fs::path& dir) {
    std::error_code ec;
    for (const char* f : PAGE_FILES)
        if (!fs::is_regular_file(dir / f, ec)) return false;
    return true;
}

// Where the page's files are: --web, else beside an installed korvex-pack
// (share/korvex/web), else the web build made with this build (its web/
// folder), else the web build of this source tree (build/web).
std::vector<fs::path> page_dirs(const std::string& given) {
    if (!given.empty()) return {given};
    std::vector<fs::path> dirs;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) dirs.push_back(exe.parent_path().parent_path() / "share" / "korvex" / "web");
#ifdef KORVEX_BUILD_WEB_SITE_DIR
    dirs.emplace_back(KORVEX_BUILD_WEB_SITE_DIR);
#endif
#ifdef KORVEX_WEB_SITE_DIR
    dirs.emplace_back(KORVEX_WEB_SITE_DIR);
#endif
    return dirs;
}

// The page's title, HTML-escaped: "TITLE #N" from the source's contents
// file, or the reader's own name.
Result<std::string> site_title(const std::string& source) {
    using R = Result<std::string>;
    if (source.empty()) return std::string("KORVEX");
    const std::string path = (fs::path(source) / "contents.txt").string();
    const auto bytes = read_text_file(path);
    if (!bytes) return R::failure(bytes.message());
    std::vector<std::string> faults;
    const SourceText text =
        read_source_text(*bytes, path, SourceKind::Contents, SourceEncoding::Detect, true, faults);
    if (!faults.empty()) return R::failure(faults.front());
    const auto contents = parse_contents(text.text, path);
    if (!contents) return R::failure(contents.message());
    if (contents->title.empty())
        return R::failure(path + ": the contents has no 'title' line for the site to take");
    std::string title = contents->title;
    if (contents->number > 0) title += " #" + std::to_string(contents->number);
    std::string html;
    for (const char c : title) {
        if (c == '&')
            html += "&amp;";
        else if (c == '<')
            html += "&lt;";
        else if (c == '>')
            html += "&gt;";
        else
            html += c;
    }
    return html;
}

int run_site(const std::string& issue, const std::string& out, const std::string& web,
             const std::string& source) {
    const auto title = site_title(source);
    if (!title) {
        std::cerr << "korvex-pack: " << title.message() << '\n';
        return 1;
    }
    std::error_code ec;
    if (!fs::is_directory(issue, ec)) {
        std::cerr << "korvex-pack: " << issue << ": not a folder\n";
        return 1;
    }
    std::vector<fs::path> archives;
    for (const char* name : ARCHIVES) {
        const auto found = find_in(issue, name);
        if (!found) {
            std::cerr << "korvex-pack: " << (fs::path(issue) / name).string()
                      << ": missing; an issue folder holds korvex1.dat, korvex2.dat and "
                         "korvex3.dat (korvex-pack build makes them)\n";
            return 1;
        }
        archives.push_back(*found);
    }
    std::optional<fs::path> page;
    const std::vector<fs::path> dirs = page_dirs(web);
    for (const fs::path& d : dirs)
        if (has_page(d)) {
            page = d;
            break;
        }
    if (!page) {
        std::string places;
        for (std::size_t i = 0; i < dirs.size(); ++i)
            places += (i == 0 ? "" : i + 1 == dirs.size() ? " or " : ", ") + dirs[i].string();
        std::cerr << "korvex-pack: the reader's page (index.html, korvex-page.js, korvex-web.js, "
                     "korvex-web.wasm) is not in "
                  << (places.empty() ? std::string("any known folder") : places)
                  << "; build it with `cmake --preset web && cmake --build --preset web` in the "
                     "source tree, or name its folder with --web\n";
        return 1;
    }
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out, ec)) {
        std::cerr << "korvex-pack: " << out << ": cannot be made a folder\n";
        return 1;
    }
    // The archives under their own names in lower case: the page asks for
    // them so, and web servers match names exactly. All seven go in as a
    // whole: a failure or a kill never leaves a site of old and new files.
    std::vector<std::pair<fs::path, std::string>> copies;
    for (const char* f : PAGE_FILES) copies.emplace_back(*page / f, f);
    for (std::size_t i = 0; i < archives.size(); ++i) copies.emplace_back(archives[i], ARCHIVES[i]);
    std::vector<std::vector<std::uint8_t>> contents;
    for (const auto& [from, to] : copies) {
        auto bytes = read_file(from.string());
        if (!bytes) {
            std::cerr << "korvex-pack: " << bytes.message() << '\n';
            return 1;
        }
        if (to == "index.html" && *title != "KORVEX") {
            std::string page_text(bytes->begin(), bytes->end());
            for (const char* tag : {"title", "h1"}) {
                const std::string from_tag = std::string("<") + tag + ">KORVEX</" + tag + ">";
                if (const std::size_t at = page_text.find(from_tag); at != std::string::npos)
                    page_text.replace(at, from_tag.size(),
                                      std::string("<") + tag + ">" + *title + "</" + tag + ">");
            }
            bytes->assign(page_text.begin(), page_text.end());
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
    auto source = std::make_shared<std::string>();
    cmd->add_option("ISSUE_DIR", *issue, "the folder with korvex1.dat, korvex2.dat and korvex3.dat")
        ->required();
    cmd->add_option("OUT_DIR", *out, "the site's folder (made if missing; its files are replaced)")
        ->required();
    cmd->add_option("--web", *web,
                    "the folder of the reader's page (the web build's site folder); by default "
                    "the installed one (share/korvex/web), else this build's, else this source "
                    "tree's build/web/site")
        ->option_text("DIR");
    cmd->add_option("--source", *source,
                    "the issue's source folder: the page takes its title and number from "
                    "contents.txt ('title', 'number')")
        ->option_text("SRC");
    cmd->callback([=] { set_exit_code(run_site(*issue, *out, *web, *source)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_site);
