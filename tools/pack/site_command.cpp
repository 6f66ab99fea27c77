// SPDX-License-Identifier: MIT
// korvex-pack site ISSUE_DIR OUT_DIR: a static web site of one issue, the
// reader's page, script and WebAssembly beside the issue's three archive
// files, ready for any static web server. The issue is verified first; the
// files but index.html are named by their contents, so that a site
// published again is never read half old, half new from a cache; all of
// them go in as a whole (authoring/whole_write.h).
#include "app/program.h"
#include "archive/loader.h"
#include "authoring/source_text.h"
#include "authoring/verify.h"
#include "authoring/whole_write.h"
#include "backends/headless/headless.h"
#include "backends/web/accessible_text.h"
#include "backends/window/window_icon.h"
#include "display/buffers.h"
#include "formats/contents.h"
#include "image/png.h"
#include "menu/menu.h"
#include "state/context.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"
#include "tools/pack/issue_input.h"
#include "tools/pack/site_files.h"
#include "util/codepage.h"
#include "util/crc32.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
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

constexpr const char* DEFAULT_TITLE = "KORVEX";

// NAME.EXT as NAME.HASH.EXT, HASH the CRC-32 of the bytes in hex.
std::string hashed_name(const std::string& name, std::span<const std::uint8_t> bytes) {
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(crc32(bytes)));
    const std::size_t dot = name.rfind('.');
    return name.substr(0, dot) + "." + hash + name.substr(dot);
}

// The issue's name from its own data: the first line with words on its
// first menu page (the first section's heading, as a rule).
std::string menu_title(const fs::path& issue) {
    headless::HeadlessHost host;
    DirectoryStore store(issue);
    EmulatedPc pc(host, store);
    Context k(pc);
    (void)load_item(k, BACKDROP_ITEM, k.buffers.backdrop_picture);
    (void)load_item(k, SHEET_ITEM, k.buffers.graphics_sheet);
    load_menu_pages(k);
    const std::uint8_t* page =
        k.menu.issue_pages.count ? k.menu.issue_pages.bytes.data() : MENU_PAGES.data();
    for (int row = 0; row < MENU_ROWS; ++row) {
        const std::string title = web::plain_words(
            decode_code_page(std::span(page + row * MENU_ROW_BYTES + 1, MENU_ROW_BYTES - 3)));
        if (!title.empty()) return title;
    }
    return DEFAULT_TITLE;
}

// The issue's name from its source's contents file: its title line, and
// " #N" after it with a number line ("The Lantern #3"), read by the rule of
// every source (stand-ins put in). Empty when the file names no title; a
// file that cannot be read or parsed says why in `why`.
std::string source_title(const fs::path& src, std::string& why) {
    const fs::path file = src / "contents.txt";
    auto bytes = read_text_file(file.string());
    if (!bytes) {
        why = bytes.message();
        return "";
    }
    std::vector<std::string> faults;
    const SourceText text = read_source_text(*bytes, file.string(), SourceKind::Contents,
                                             SourceEncoding::Detect, true, faults);
    auto contents = parse_contents(text.text, file.string());
    if (!contents) {
        why = contents.message();
        return "";
    }
    if (contents->title.empty()) return "";
    return contents->title +
           (contents->number ? " #" + std::to_string(contents->number) : std::string());
}

std::string html_escaped(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Every `from` in text replaced by `to`; the count of them.
int replace_all(std::string& text, std::string_view from, std::string_view to) {
    int n = 0;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++n;
    }
    return n;
}

struct SiteOptions {
    std::string issue, out, web, title, source;
    bool anyway = false;
};

int run_site(const SiteOptions& o) {
    // An issue's zip is read from a temporary folder of its files.
    const auto input = IssueInput::open(o.issue);
    if (!input) {
        std::cerr << "korvex-pack: " << input.message() << '\n';
        return 1;
    }
    std::error_code ec;
    const std::string issue = input->dir().string();
    const std::string& out = o.out;
    if (!fs::is_directory(issue, ec)) {
        std::cerr << "korvex-pack: " << issue << ": not a folder\n";
        return 1;
    }
    const auto archives = find_archives(issue);
    if (!archives) {
        std::cerr << "korvex-pack: " << archives.message() << '\n';
        return 1;
    }
    const auto page = find_page_dir(o.web);
    if (!page) {
        std::cerr << "korvex-pack: " << page.message() << '\n';
        return 1;
    }

    // What verify refuses is not published, unless the maker says so.
    int faults = 0;
    for (const VerifyRow& r : verify_issue(issue))
        if (!r.ok()) {
            std::cerr << "korvex-pack: " << r.fault << '\n';
            ++faults;
        }
    for (const std::string& f : verify_checksums(issue).faults) {
        std::cerr << "korvex-pack: " << f << '\n';
        ++faults;
    }
    if (faults > 0 && !o.anyway) {
        std::cerr << "korvex-pack: " << issue << ": the issue fails verify (" << faults
                  << (faults == 1 ? " fault" : " faults")
                  << "), so no site was made; mend it, or publish it as it is with "
                     "--publish-damaged\n";
        return 1;
    }
    // The files under their hashed names, the archives under the lower-case
    // names the page asks for; index.html names them.
    struct Item {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Item> items;
    for (const char* f : PAGE_FILES) {
        if (std::string_view(f) == "index.html") continue;
        auto bytes = read_file((*page / f).string());
        if (!bytes) {
            std::cerr << "korvex-pack: " << bytes.message() << '\n';
            return 1;
        }
        items.push_back({f, std::move(*bytes)});
    }
    // The page's zip reader and its finder (search, positions), where the
    // web build has them.
    for (const char* f : PAGE_OPTIONAL) {
        if (!fs::is_regular_file(*page / f, ec)) continue;
        auto bytes = read_file((*page / f).string());
        if (!bytes) {
            std::cerr << "korvex-pack: " << bytes.message() << '\n';
            return 1;
        }
        items.push_back({f, std::move(*bytes)});
    }
    for (std::size_t i = 0; i < archives->size(); ++i) {
        auto bytes = read_file((*archives)[i].string());
        if (!bytes) {
            std::cerr << "korvex-pack: " << bytes.message() << '\n';
            return 1;
        }
        items.push_back({SITE_ARCHIVES[i], std::move(*bytes)});
    }
    {
        RgbaImage icon;
        icon.width = icon.height = WINDOW_ICON_SIDE;
        icon.pixels.assign(WINDOW_ICON.begin(), WINDOW_ICON.end());
        auto png = encode_png(icon);
        if (!png) {
            std::cerr << "korvex-pack: the icon: " << png.message() << '\n';
            return 1;
        }
        items.push_back({"favicon.png", std::move(*png)});
    }
    auto index = read_text_file((*page / "index.html").string());
    if (!index) {
        std::cerr << "korvex-pack: " << index.message() << '\n';
        return 1;
    }
    std::string html = std::move(*index);
    // The name: --title; else the source's title and number (--source, or
    // the source folder the issue was built into, as `build SRC SRC/out`);
    // else the menu's first title.
    std::string issue_name = o.title;
    if (issue_name.empty() && !o.source.empty()) {
        std::string why;
        issue_name = source_title(o.source, why);
        if (issue_name.empty()) {
            std::cerr << "korvex-pack: --source " << o.source << ": "
                      << (why.empty() ? "its contents.txt has no 'title' line" : why) << '\n';
            return 1;
        }
    }
    if (issue_name.empty()) {
        const fs::path around = fs::absolute(o.issue, ec).parent_path();
        std::string why;
        if (!ec && fs::is_regular_file(around / "contents.txt", ec))
            issue_name = source_title(around, why);
    }
    if (issue_name.empty()) issue_name = menu_title(issue);
    const std::string title = html_escaped(issue_name);
    replace_all(html, "<title>KORVEX</title>", "<title>" + title + "</title>");
    replace_all(html, "<h1 id=\"issue-title\">KORVEX</h1>",
                "<h1 id=\"issue-title\">" + title + "</h1>");
    replace_all(html, "content=\"KORVEX: a disk magazine",
                "content=\"" + title + ": a disk magazine");

    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out, ec)) {
        std::cerr << "korvex-pack: " << out << ": cannot be made a folder\n";
        return 1;
    }
    // Every file goes in as a whole: a failure or a kill never leaves a site
    // of old and new files.
    std::vector<std::string> names;
    for (Item& item : items) {
        names.push_back(hashed_name(item.name, item.bytes));
        if (replace_all(html, "\"./" + item.name + "\"", "\"./" + names.back() + "\"") == 0) {
            std::cerr << "korvex-pack: " << (*page / "index.html").string() << ": names no "
                      << item.name << "; it is not the reader's page\n";
            return 1;
        }
    }
    std::vector<FileToWrite> files;
    for (std::size_t i = 0; i < items.size(); ++i) files.push_back({names[i], items[i].bytes});
    files.push_back(
        {"index.html", std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size())});
    std::vector<std::string> notes;
    const Status written = write_files_whole(out, files, notes);
    for (const std::string& note : notes) std::cerr << "korvex-pack: " << note << '\n';
    if (!written) {
        std::cerr << "korvex-pack: " << written.message() << '\n';
        return 1;
    }
    std::cout << out << ": the site of \"" << issue_name << "\" (" << items.size() + 1 << " files"
              << (faults ? ", the issue damaged" : "")
              << "); serve the folder with any static web server (docs/web.md)\n";
    return 0;
}

void add_site(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "site", "Make a static web site of an issue: the reader's page, script and WebAssembly "
                "with the issue's three archive files, for any static web server");
    auto o = std::make_shared<SiteOptions>();
    cmd->add_option("ISSUE_DIR", o->issue,
                    "the folder with korvex1.dat, korvex2.dat and korvex3.dat, or the issue's zip")
        ->required();
    cmd->add_option("OUT_DIR", o->out,
                    "the site's folder (made if missing; its files are replaced)")
        ->required();
    cmd->add_option("--title", o->title,
                    "the issue's name in the page's title and heading; by default the title "
                    "and number of its source's contents.txt, else the first title of its menu")
        ->option_text("TEXT");
    cmd->add_option("--source", o->source,
                    "the issue's source folder, whose contents.txt names it (title, number); "
                    "by default the folder that holds ISSUE_DIR, when it is a source folder "
                    "(build SRC SRC/out)")
        ->option_text("SRC");
    cmd->add_flag("--publish-damaged", o->anyway,
                  "make the site even when the issue fails korvex-pack verify");
    cmd->add_option("--web", o->web,
                    "the folder of the reader's page (the web build's site folder); by default "
                    "the installed one (share/korvex/web), else this build's, else this source "
                    "tree's build/web/site")
        ->option_text("DIR");
    cmd->callback([o] { set_exit_code(run_site(*o)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_site);
