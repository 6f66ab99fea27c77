// SPDX-License-Identifier: MIT
// korvex-pack shelf OUT ISSUE...: many issues on one static site. An index
// page with each issue's cover (its first menu page, drawn by the reader
// headless), title and number; each issue in a folder of its own with the
// reader's page; every article also as a plain HTML page of its text, each
// page of it linked to its screen in the reader (#2/ITEM:PAGE); a search over
// all of them (shelf_search.h). The shelf remembers what it holds
// (shelf.manifest): naming a new issue adds it and rebuilds only its folder,
// the index page and the search's shards its words fall in; an issue named
// again is rebuilt only if its files changed.
#include "authoring/issue_walk.h"
#include "image/png.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"
#include "tools/pack/issue_input.h"
#include "tools/pack/shelf_search.h"
#include "tools/pack/site_files.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace korvex::pack {

namespace {

namespace fs = std::filesystem;

constexpr const char* MANIFEST = "shelf.manifest";
constexpr const char* MANIFEST_HEAD = "korvex-shelf 2";

struct ShelfArticle {
    unsigned id = 0;
    std::size_t pages = 0;
    std::string title;
};

struct ShelfIssue {
    std::string slug;   // its folder on the shelf
    std::string source; // where it was read from, absolute
    std::string hash;   // of its files: rebuilt only when this changes
    std::string number; // "" when the issue does not say
    std::string title;
    std::vector<ShelfArticle> articles;
};

struct Manifest {
    std::string page_hash;
    std::vector<ShelfIssue> issues; // in shelf order
};

// FNV-1a, 64 bits, as 16 hex digits: enough to tell a changed file.
struct Hasher {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void add(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
        const std::uint8_t end = 0xFF; // so that files do not run together
        h = (h ^ end) * 0x100000001b3ull;
    }
    void add(std::string_view s) {
        add(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    }
    std::string hex() const {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

std::string html(std::string_view s) {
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

// A tab or line break would break the manifest's lines.
std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, '\t')) parts.push_back(part);
    return parts;
}

Manifest read_manifest(const fs::path& out) {
    Manifest m;
    const auto text = read_text_file((out / MANIFEST).string());
    if (!text) return m;
    std::istringstream in(*text);
    std::string line;
    if (!std::getline(in, line) || line != MANIFEST_HEAD) return m;
    while (std::getline(in, line)) {
        const auto p = split_tabs(line);
        if (p.size() == 2 && p[0] == "page") {
            m.page_hash = p[1];
        } else if (p.size() == 6 && p[0] == "issue") {
            m.issues.push_back({p[1], p[2], p[3], p[4], p[5], {}});
        } else if (p.size() == 4 && p[0] == "article" && !m.issues.empty()) {
            m.issues.back().articles.push_back({static_cast<unsigned>(std::atoi(p[1].c_str())),
                                                static_cast<std::size_t>(std::atol(p[2].c_str())),
                                                p[3]});
        }
    }
    return m;
}

Status write_manifest(const fs::path& out, const Manifest& m) {
    std::string s = std::string(MANIFEST_HEAD) + "\npage\t" + m.page_hash + "\n";
    for (const ShelfIssue& i : m.issues) {
        s += "issue\t" + i.slug + "\t" + one_line(i.source) + "\t" + i.hash + "\t" + i.number +
             "\t" + one_line(i.title) + "\n";
        for (const ShelfArticle& a : i.articles)
            s += "article\t" + std::to_string(a.id) + "\t" + std::to_string(a.pages) + "\t" +
                 one_line(a.title) + "\n";
    }
    return write_file((out / MANIFEST).string(), s);
}

// A heading as people write it: letters spaced out ("K O R V E X") are one
// word, and wider gaps part words: "K O R V E X   issue #1" is
// "KORVEX issue #1".
std::string unspaced(const std::string& line) {
    std::string title;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::string chunk;
        while (i < line.size() && !(line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' '))
            chunk += line[i++];
        if (chunk.empty()) continue;
        bool spaced = chunk.size() >= 3;
        for (std::size_t j = 0; j < chunk.size() && spaced; ++j)
            spaced = (j % 2 == 0) ? chunk[j] != ' ' : chunk[j] == ' ';
        if (spaced) chunk.erase(std::remove(chunk.begin(), chunk.end(), ' '), chunk.end());
        title += (title.empty() ? "" : " ") + chunk;
    }
    return title;
}

// The title's "#N", if it has one.
std::string number_in(const std::string& title) {
    const auto hash = title.find('#');
    if (hash == std::string::npos) return "";
    std::size_t end = hash + 1;
    while (end < title.size() && std::isdigit(static_cast<unsigned char>(title[end]))) ++end;
    return title.substr(hash + 1, end - hash - 1);
}

// The issue's title as its information file gives it: its first line of
// words.
std::string information_title(const std::string& nfo) {
    std::istringstream in(nfo);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return unspaced(line);
    }
    return "";
}

std::string slug_of(const std::string& given) {
    fs::path p(given);
    while (!p.empty() && p.filename().empty()) p = p.parent_path(); // a trailing slash
    std::string name = fs::is_regular_file(p) ? p.stem().string() : p.filename().string();
    std::string slug;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            slug += static_cast<char>(std::tolower(u));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "issue" : slug;
}

const char* STYLE = R"(:root { color-scheme: light dark; }
body { font: 16px/1.5 system-ui, sans-serif; margin: 0 auto; max-width: 60em; padding: 0 1em 2em; }
a { color: inherit; }
header, footer { padding: .5em 0; }
.crumbs a { margin-right: .3em; }
.issues { display: grid; grid-template-columns: repeat(auto-fill, minmax(16em, 1fr)); gap: 1.2em;
  list-style: none; padding: 0; }
.issues img { width: 100%; height: auto; aspect-ratio: 4 / 3; image-rendering: pixelated;
  display: block; background: #000; }
.issues h2 { font-size: 1.05em; margin: .3em 0 0; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; font: 14px/1.3 ui-monospace, monospace; }
section { border-top: 1px solid #8888; margin-top: 1em; }
.pager { display: flex; justify-content: space-between; gap: 1em; border-top: 1px solid #8888;
  padding-top: .5em; margin-top: 1em; }
#shelf-search { margin: .5em 0 1em; }
#shelf-search input { font: inherit; padding: .2em .4em; min-width: 16em; }
#shelf-results li { margin: .4em 0; }
)";

std::string page_head(const std::string& title, const std::string& root) {
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           html(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root +
           "shelf.css\">\n</head>\n<body>\n";
}

std::string search_box(const std::string& root) {
    // Filled in by korvex-shelf.js when the search index is there.
    return "<div id=\"shelf-search\" data-root=\"" + root + "\" hidden></div>\n<script src=\"" +
           root + "korvex-shelf.js\" defer></script>\n";
}

std::string issue_label(const ShelfIssue& issue) {
    return issue.title;
}

// An article's page of text: its title, where it stands, each screen page
// as a section with a link to that screen in the reader, and the articles
// before and after it.
std::string article_html(const ShelfIssue& issue, const WalkedArticle& a, const WalkedArticle* prev,
                         const WalkedArticle* next) {
    std::string s = page_head(a.title + " - " + issue_label(issue), "../../");
    s += "<header><nav class=\"crumbs\" aria-label=\"Where this is\"><a href=\"../../index.html\">"
         "Shelf</a> / <a href=\"index.html\">" +
         html(issue_label(issue)) + "</a></nav></header>\n";
    s += "<main>\n<h1>" + html(a.title) + "</h1>\n<p>" + html(issue_label(issue)) + ", menu page " +
         std::to_string(a.menu_page) +
         (a.section.empty() || a.section == issue.title ? "" : ", " + html(a.section)) + "; " +
         std::to_string(a.pages.size()) + (a.pages.size() == 1 ? " page" : " pages") + ".</p>\n";
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
        std::string text = a.pages[p];
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::string n = std::to_string(p + 1);
        s += "<section aria-labelledby=\"page-" + n + "\">\n<h2 id=\"page-" + n + "\">Page " + n +
             "</h2>\n<p><a class=\"screen\" href=\"../index.html#" + article_position(a.id, p + 1) +
             "\">Page " + n + " on the reader's screen</a></p>\n<pre>" + html(text) +
             "</pre>\n</section>\n";
    }
    s += "</main>\n<nav class=\"pager\" aria-label=\"Articles\">";
    s += prev ? "<a rel=\"prev\" href=\"" + std::to_string(prev->id) +
                    ".html\">Previous: " + html(prev->title) + "</a>"
              : "<span></span>";
    s += next ? "<a rel=\"next\" href=\"" + std::to_string(next->id) +
                    ".html\">Next: " + html(next->title) + "</a>"
              : "<span></span>";
    s += "</nav>\n</body>\n</html>\n";
    return s;
}

std::string contents_html(const ShelfIssue& issue) {
    std::string s = page_head(issue_label(issue) + " - articles", "../../");
    s += "<header><nav class=\"crumbs\" aria-label=\"Where this is\"><a href=\"../../index.html\">"
         "Shelf</a></nav></header>\n<main>\n<h1>" +
         html(issue_label(issue)) +
         "</h1>\n<p><a href=\"../index.html\">Read it in the "
         "reader</a></p>\n<h2>Articles</h2>\n<ol>\n";
    for (const ShelfArticle& a : issue.articles)
        s += "<li><a href=\"" + std::to_string(a.id) + ".html\">" + html(a.title) + "</a></li>\n";
    s += "</ol>\n</main>\n</body>\n</html>\n";
    return s;
}

std::string index_html(const Manifest& m, bool search) {
    std::string s = page_head("KORVEX shelf", "");
    s += "<header><h1>KORVEX shelf</h1></header>\n<main>\n";
    if (search) s += search_box("");
    // The first covers in a list of their own; the rest in lists that the
    // browser lays out only as they scroll near, so that a shelf of a
    // thousand issues paints about as soon as one of a few dozen. (Said in
    // the list's own style: from the style sheet, Chromium paints no sooner.)
    constexpr std::size_t FIRST = 24, LATER = 48;
    for (std::size_t n = 0; n < m.issues.size(); ++n) {
        const ShelfIssue& i = m.issues[n];
        if (n == 0)
            s += "<ul class=\"issues\">\n";
        else if (n >= FIRST && (n - FIRST) % LATER == 0)
            s += "</ul>\n<ul class=\"issues\" style=\"content-visibility: auto; "
                 "contain-intrinsic-size: auto 270em\">\n";
        s += "<li><a href=\"" + i.slug + "/index.html\"><img src=\"" + i.slug +
             "/cover.png\" width=\"640\" height=\"400\" loading=\"lazy\" alt=\"The first menu "
             "page of " +
             html(issue_label(i)) + "\"></a>\n<h2>" + html(issue_label(i)) + "</h2>\n<p>" +
             (i.number.empty() ? "" : "Issue " + html(i.number) + ". ") +
             std::to_string(i.articles.size()) + " articles: <a href=\"" + i.slug +
             "/index.html\">read</a>, <a href=\"" + i.slug +
             "/text/index.html\">as text</a></p></li>\n";
    }
    if (!m.issues.empty()) s += "</ul>\n";
    s += "</main>\n</body>\n</html>\n";
    return s;
}

// The reader's page for an issue folder one level down: the scripts it
// names are the shelf's, at the top; its title names the issue; and the
// shelf's search is hooked in.
std::string issue_page(std::string page, const std::vector<std::string>& top_files,
                       const ShelfIssue& issue, bool search) {
    const auto replace_all = [&page](const std::string& from, const std::string& to) {
        for (std::size_t at = page.find(from); at != std::string::npos;
             at = page.find(from, at + to.size()))
            page.replace(at, from.size(), to);
    };
    for (const std::string& f : top_files) {
        replace_all("\"./" + f + "\"", "\"../" + f + "\"");
        for (const char* attr : {"src=\"", "href=\""})
            replace_all(attr + f + "\"", std::string(attr) + "../" + f + "\"");
    }
    const auto t0 = page.find("<title>"), t1 = page.find("</title>");
    if (t0 != std::string::npos && t1 != std::string::npos && t1 > t0)
        page.replace(t0 + 7, t1 - t0 - 7, html(issue_label(issue)) + " - KORVEX");
    replace_all("<h1 id=\"issue-title\">KORVEX</h1>",
                "<h1 id=\"issue-title\">" + html(issue_label(issue)) + "</h1>");
    if (search) {
        const auto body = page.rfind("</body>");
        if (body != std::string::npos)
            page.insert(body, "<script>window.korvexShelfRoot = \"../\";</script>\n"
                              "<script src=\"../korvex-shelf.js\" defer></script>\n");
    }
    return page;
}

// Writes the issue's folder; `before` gets the words it had (none for a new
// one), for the search's shards to drop.
Status write_issue(const fs::path& out, ShelfIssue& issue, MemoryStore& store, IssueWords& before) {
    WalkedIssue walked = walk_issue(store);
    for (WalkedArticle& a : walked.articles) a.section = unspaced(a.section);
    // Without an information file, the first heading of the menu names the
    // issue, else its folder's name does.
    if (issue.title.empty() && !walked.articles.empty()) issue.title = walked.articles[0].section;
    if (issue.title.empty()) issue.title = issue.slug;
    issue.number = number_in(issue.title);
    const fs::path dir = out / issue.slug;
    if (const auto old = read_text_file((dir / "words.txt").string()))
        before = parse_words_file(*old);
    std::error_code ec;
    fs::remove_all(dir / "text", ec);
    fs::create_directories(dir / "text", ec);
    if (ec) return Status::failure(dir.string() + ": cannot be made a folder");
    for (const char* name : SITE_ARCHIVES)
        if (Status s = write_file((dir / name).string(), store.files.at(name)); !s) return s;
    if (Status s = write_indexed_png(dir / "cover.png", walked.cover); !s) return s;
    issue.articles.clear();
    IssueWords words;
    for (std::size_t i = 0; i < walked.articles.size(); ++i) {
        const WalkedArticle& a = walked.articles[i];
        issue.articles.push_back({a.id, a.pages.size(), a.title});
        add_words(words, a.id, a.title);
        for (const std::string& text : a.pages) add_words(words, a.id, text);
        const std::string page =
            article_html(issue, a, i > 0 ? &walked.articles[i - 1] : nullptr,
                         i + 1 < walked.articles.size() ? &walked.articles[i + 1] : nullptr);
        if (Status s = write_file((dir / "text" / (std::to_string(a.id) + ".html")).string(), page);
            !s)
            return s;
    }
    if (Status s = write_file((dir / "words.txt").string(), words_file(words)); !s) return s;
    return write_file((dir / "text" / "index.html").string(), contents_html(issue));
}

struct ShelfOptions {
    std::string out;
    std::vector<std::string> issues;
    std::string web;
    bool no_search = false;
};

int run_shelf(const ShelfOptions& o) {
    const fs::path out(o.out);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) return fail(o.out + ": cannot be made a folder");
    const auto page_dir = find_page_dir(o.web);
    if (!page_dir) return fail(page_dir.message());

    Manifest m = read_manifest(out);
    const bool search = !o.no_search;

    // The page's files once, at the top, for every issue's folder.
    Hasher page_hash;
    std::vector<std::string> top_files;
    std::string page_html;
    for (fs::directory_iterator it(*page_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string name = it->path().filename().string();
        const auto bytes = read_file(it->path().string());
        if (!bytes) return fail(bytes.message());
        if (name == "index.html") {
            page_html.assign(bytes->begin(), bytes->end());
        } else if (name.size() > 4 && name.substr(name.size() - 4) != ".dat") {
            top_files.push_back(name);
        }
        page_hash.add(name);
        page_hash.add(*bytes);
    }
    std::sort(top_files.begin(), top_files.end());
    const bool page_changed = page_hash.hex() != m.page_hash;
    if (page_changed) {
        std::vector<std::pair<fs::path, fs::path>> copies;
        for (const std::string& f : top_files) copies.emplace_back(*page_dir / f, out / f);
        if (Status s = copy_files(copies); !s) return fail(s.message());
        m.page_hash = page_hash.hex();
    }

    const bool stopped_before = search && begin_search_update(out);
    std::vector<std::string> rebuilt;
    std::map<std::size_t, IssueWords> changed; // shelf place -> the words it had
    for (const std::string& given : o.issues) {
        const auto input = IssueInput::open(given);
        if (!input) return fail(input.message());
        if (!fs::is_directory(input->dir(), ec))
            return fail(given + ": not a folder or an issue's zip");
        const auto archives = find_archives(input->dir());
        if (!archives) return fail(archives.message());
        MemoryStore store;
        Hasher h;
        for (std::size_t i = 0; i < archives->size(); ++i) {
            auto bytes = read_file((*archives)[i].string());
            if (!bytes) return fail(bytes.message());
            h.add(*bytes);
            store.files[SITE_ARCHIVES[i]] = std::move(*bytes);
        }
        ShelfIssue fresh;
        if (const auto nfo = DirectoryStore::find(input->dir(), "korvex.nfo")) {
            const auto text = read_text_file(nfo->string());
            if (text) {
                h.add(*text);
                fresh.title = information_title(*text);
            }
        }
        fresh.source = fs::absolute(given, ec).lexically_normal().string();
        fresh.hash = h.hex();
        // The same source keeps its folder; another one of the same name gets
        // a folder of its own.
        auto same = std::find_if(m.issues.begin(), m.issues.end(),
                                 [&](const ShelfIssue& i) { return i.source == fresh.source; });
        if (same != m.issues.end() && same->hash == fresh.hash &&
            fs::is_regular_file(out / same->slug / "cover.png", ec))
            continue;
        if (same != m.issues.end()) {
            fresh.slug = same->slug;
        } else {
            const std::string base = slug_of(given);
            fresh.slug = base;
            for (int n = 2; std::any_of(m.issues.begin(), m.issues.end(),
                                        [&](const ShelfIssue& i) { return i.slug == fresh.slug; });
                 ++n)
                fresh.slug = base + "-" + std::to_string(n);
        }
        IssueWords before;
        if (Status s = write_issue(out, fresh, store, before); !s) return fail(s.message());
        rebuilt.push_back(fresh.slug);
        if (same != m.issues.end()) {
            *same = std::move(fresh);
        } else {
            same = m.issues.insert(m.issues.end(), std::move(fresh));
        }
        const auto place = static_cast<std::size_t>(same - m.issues.begin());
        if (!changed.count(place)) changed[place] = std::move(before);
    }

    // Each issue's reader page: those rebuilt, or all when the page changed.
    for (const ShelfIssue& i : m.issues) {
        if (!page_changed && std::find(rebuilt.begin(), rebuilt.end(), i.slug) == rebuilt.end() &&
            fs::is_regular_file(out / i.slug / "index.html", ec))
            continue;
        if (Status s = write_file((out / i.slug / "index.html").string(),
                                  issue_page(page_html, top_files, i, search));
            !s)
            return fail(s.message());
    }
    if (Status s = write_file((out / "shelf.css").string(), std::string_view(STYLE)); !s)
        return fail(s.message());
    if (Status s = write_file((out / "index.html").string(), index_html(m, search)); !s)
        return fail(s.message());
    if (Status s = write_manifest(out, m); !s) return fail(s.message());

    std::size_t articles = 0;
    for (const ShelfIssue& i : m.issues) articles += i.articles.size();
    std::cout << o.out << ": a shelf of " << m.issues.size() << " issues, " << articles
              << " articles (" << rebuilt.size() << " issues built now)\n";

    if (search) {
        std::vector<SearchIssue> shelf;
        for (const ShelfIssue& i : m.issues) shelf.push_back({i.slug, i.articles.size()});
        if (Status s = update_search(out, shelf, changed, stopped_before); !s)
            return fail(s.message());
    } else {
        // No search now: an index left would miss what changes meanwhile.
        fs::remove_all(out / "search", ec);
    }
    return 0;
}

void add_shelf(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "shelf", "Make or add to a static site of many issues: an index of covers, each issue "
                 "with the reader's page, every article as a page of text, and a search");
    auto o = std::make_shared<ShelfOptions>();
    cmd->add_option("OUT", o->out,
                    "the shelf's folder (made if missing; the issues it holds already stay)")
        ->required();
    cmd->add_option("ISSUE", o->issues, "issue folders or zips to add (or to rebuild if changed)");
    cmd->add_option("--web", o->web,
                    "the folder of the reader's page (the web build's site folder); by default "
                    "the installed one, else this source tree's build/web/site")
        ->option_text("DIR");
    cmd->add_flag("--no-search", o->no_search, "make no search box and no search index");
    cmd->callback([o] { set_exit_code(run_shelf(*o)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_shelf);
