// SPDX-License-Identifier: MIT
// korvex-pack shelf: a shelf of the sample issue and two starter issues (one
// of them given as a zip). Its covers are the reader's own first menu page,
// its text pages hold exactly what the reader's screens show, and adding an
// issue builds that issue alone and the parts of the search its words fall in.
#include "tools/issue_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>

#include <sys/wait.h>

namespace korvex::test {
namespace {

const fs::path KORVEX = fs::path(KORVEX_BINARY_DIR) / "korvex";
const fs::path PACK = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
const fs::path MAGAZINE = fs::path(KORVEX_BINARY_DIR) / "magazine";

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

struct Ran {
    int status;
    std::string out, err;
};

Ran run(const std::string& command, const fs::path& scratch) {
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    const int status = std::system((command + " >" + quoted(out) + " 2>" + quoted(err)).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text_file(out), read_text_file(err)};
}

// The contents of every <pre> of a page, as text.
std::vector<std::string> pres(const std::string& page) {
    std::vector<std::string> found;
    for (std::size_t at = page.find("<pre>"); at != std::string::npos;
         at = page.find("<pre>", at + 1)) {
        const std::size_t end = page.find("</pre>", at);
        std::string s = page.substr(at + 5, end - at - 5), text;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '&') {
                text += s[i];
                continue;
            }
            const std::size_t semi = s.find(';', i);
            const std::string entity = s.substr(i, semi - i + 1);
            text += entity == "&lt;"    ? "<"
                    : entity == "&gt;"  ? ">"
                    : entity == "&amp;" ? "&"
                                        : "\"";
            i = semi;
        }
        found.push_back(text);
    }
    return found;
}

std::string without_trailing_lines(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

class Shelf : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!fs::exists(KORVEX) || !fs::exists(PACK) || !fs::exists(MAGAZINE / "korvex1.dat"))
            return;
        root_ = new fs::path(scratch_dir("shelf"));
        const fs::path& r = *root_;
        // A stand-in of the reader's page: the shelf copies it as it is.
        write_text_file(r / "page" / "index.html",
                        "<html><head><title>KORVEX</title></head><body>\n"
                        "<script src=\"korvex-web.js\"></script>\n"
                        "<script src=\"korvex-page.js\"></script>\n</body></html>\n");
        for (const char* f : {"korvex-page.js", "korvex-web.js", "korvex-web.wasm"})
            write_text_file(r / "page" / f, std::string("page file ") + f);
        // Two starter issues; the second holds a word of its own and is
        // given as a zip.
        for (const char* name : {"first", "second", "third"}) {
            ASSERT_EQ(run(quoted(PACK) + " new " + quoted(r / "src" / name), r).status, 0);
        }
        write_text_file(r / "src" / "second" / "articles" / "001.txt",
                        "A second issue\n\nOnly this article speaks of the quokkaflute,\n"
                        "a wind instrument of the far south.\n");
        for (const char* name : {"first", "second", "third"})
            ASSERT_EQ(run(quoted(PACK) + " build " + quoted(r / "src" / name) + " " +
                              quoted(r / "issues" / name),
                          r)
                          .status,
                      0);
        ASSERT_EQ(run(quoted(PACK) + " zip " + quoted(r / "issues" / "second") + " " +
                          quoted(r / "issues" / "second.zip"),
                      r)
                      .status,
                  0);
        first_run_ = new Ran(run(quoted(PACK) + " shelf " + quoted(r / "out") + " " +
                                     quoted(MAGAZINE) + " " + quoted(r / "issues" / "first") + " " +
                                     quoted(r / "issues" / "second.zip") + " --web " +
                                     quoted(r / "page") + " --no-search",
                                 r));
    }
    void SetUp() override {
        if (!root_) GTEST_SKIP() << "korvex, korvex-pack or the sample issue has not been built";
        ASSERT_EQ(first_run_->status, 0) << first_run_->err;
    }
    static inline fs::path* root_ = nullptr;
    static inline Ran* first_run_ = nullptr;
    static fs::path out() { return *root_ / "out"; }
};

TEST_F(Shelf, TheIndexShowsEachIssuesFirstMenuPageAsTheReaderDrawsIt) {
    const std::string index = read_text_file(out() / "index.html");
    const std::map<std::string, fs::path> issues = {{"magazine", MAGAZINE},
                                                    {"first", *root_ / "issues" / "first"},
                                                    {"second", *root_ / "issues" / "second.zip"}};
    int covers = 0;
    for (std::size_t at = index.find("/cover.png\""); at != std::string::npos;
         at = index.find("/cover.png\"", at + 1))
        ++covers;
    EXPECT_EQ(covers, 3);
    for (const auto& [slug, source] : issues) {
        EXPECT_NE(index.find("src=\"" + slug + "/cover.png\""), std::string::npos) << slug;
        const fs::path shot = *root_ / ("cover-" + slug + ".png");
        run(quoted(KORVEX) + " --headless -C " + quoted(source) + " --keys 2 --screenshot " +
                quoted(shot),
            *root_);
        ASSERT_TRUE(fs::exists(shot)) << slug;
        EXPECT_EQ(read_bytes(out() / slug / "cover.png"), read_bytes(shot)) << slug;
    }
    // The starter issues are named by their menu's heading, with its number.
    EXPECT_NE(index.find("<h2>MY ISSUE #1</h2>\n<p>Issue 1. 3 articles"), std::string::npos)
        << index;
}

TEST_F(Shelf, EachIssueHasTheReaderPageOverItsArchivesAndTheScriptsAtTheTop) {
    for (const char* f : {"korvex-page.js", "korvex-web.js", "korvex-web.wasm"})
        EXPECT_EQ(read_text_file(out() / f), std::string("page file ") + f);
    const std::string page = read_text_file(out() / "first" / "index.html");
    EXPECT_NE(page.find("<script src=\"../korvex-web.js\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<script src=\"../korvex-page.js\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<title>MY ISSUE #1 - KORVEX</title>"), std::string::npos) << page;
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "korvex" + std::to_string(n) + ".dat";
        EXPECT_EQ(read_bytes(out() / "magazine" / name), read_bytes(MAGAZINE / name));
        EXPECT_EQ(read_bytes(out() / "second" / name),
                  read_bytes(*root_ / "issues" / "second" / name));
    }
}

// Every article that a menu page's rows open, read in korvex --headless
// with --text-shots: each of its screens is one section of its text page,
// in order, and the page has no more. `menu_keys` leads to the menu page.
void expect_text_pages_hold_the_screens(const fs::path& issue, const fs::path& text_dir,
                                        const std::string& menu_keys, const fs::path& scratch,
                                        int& articles_seen) {
    std::map<std::string, fs::path> by_first_page; // an article's first screen to its page
    for (const auto& e : fs::directory_iterator(text_dir)) {
        if (e.path().filename() == "index.html") continue;
        const auto p = pres(read_text_file(e.path()));
        if (!p.empty()) by_first_page[p[0]] = e.path();
    }
    std::string up;
    for (int i = 0; i < 21; ++i) up += " Up";
    std::string last_opened;
    for (int row = 0; row < 21; ++row) {
        std::string keys = menu_keys + up;
        for (int i = 0; i < row; ++i) keys += " Down";
        keys += " Enter";
        for (int i = 0; i < 12; ++i) keys += " Down";
        const fs::path shots = scratch / ("shots-" + std::to_string(row));
        run(quoted(KORVEX) + " --headless -C " + quoted(issue) + " --keys '" + keys +
                "' --text-shots " + quoted(shots),
            scratch);
        std::vector<std::string> screens;
        for (int n = 1;; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d.txt", n);
            if (!fs::exists(shots / name)) break;
            screens.push_back(without_trailing_lines(read_text_file(shots / name)));
        }
        // A shot at every key wait: the one where Enter is pressed comes
        // after one for each key before it.
        const std::size_t at_enter =
            static_cast<std::size_t>(std::count(keys.begin(), keys.end(), ' ')) - 12;
        ASSERT_LT(at_enter + 13, screens.size() + 1);
        const std::string& opened = screens[at_enter + 1];
        if (opened == screens[at_enter]) continue; // a row that opens nothing
        if (opened == last_opened) break;          // the bar went no further
        last_opened = opened;
        const auto page = by_first_page.find(opened);
        ASSERT_NE(page, by_first_page.end()) << "row " << row << ": no text page holds\n" << opened;
        const auto sections = pres(read_text_file(page->second));
        ++articles_seen;
        for (std::size_t s = 0; s < sections.size(); ++s)
            EXPECT_EQ(sections[s], screens[at_enter + 1 + s]) << page->second << " page " << s + 1;
        // After its last page Down changes nothing: the article has no more.
        if (at_enter + 1 + sections.size() < screens.size()) {
            EXPECT_EQ(screens[at_enter + sections.size()], screens[at_enter + 1 + sections.size()])
                << page->second;
        }
    }
}

TEST_F(Shelf, EveryArticlesTextPageHoldsExactlyTheScreensOfItsPages) {
    int seen = 0;
    expect_text_pages_hold_the_screens(*root_ / "issues" / "first", out() / "first" / "text", "2",
                                       *root_, seen);
    EXPECT_EQ(seen, 3);
    seen = 0;
    expect_text_pages_hold_the_screens(*root_ / "issues" / "second.zip", out() / "second" / "text",
                                       "2", *root_, seen);
    EXPECT_EQ(seen, 3);
    // The sample's first two menu pages.
    seen = 0;
    expect_text_pages_hold_the_screens(MAGAZINE, out() / "magazine" / "text", "2", *root_, seen);
    expect_text_pages_hold_the_screens(MAGAZINE, out() / "magazine" / "text", "2 Right", *root_,
                                       seen);
    EXPECT_GE(seen, 10);
    // Each text page links each of its screens and its neighbours.
    const std::string page = read_text_file(out() / "second" / "text" / "1.html");
    EXPECT_NE(page.find("<h1>How this issue was made</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("href=\"../index.html#2/1:1\""), std::string::npos) << page;
    EXPECT_NE(page.find("<a rel=\"prev\" href=\"0.html\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<a rel=\"next\" href=\"2.html\">"), std::string::npos) << page;
    EXPECT_NE(page.find("quokkaflute"), std::string::npos);
}

TEST_F(Shelf, AddingAnIssueBuildsThatIssueAlone) {
    // A copy of the shelf, so that the other tests see it as it was made.
    const fs::path copy = *root_ / "added";
    fs::remove_all(copy);
    fs::copy(out(), copy, fs::copy_options::recursive);
    const auto stamp = [&](const fs::path& p) { return fs::last_write_time(p); };
    const fs::path untouched = copy / "first" / "text" / "0.html";
    const auto before = stamp(untouched);
    // Old enough to tell a rewrite by its time.
    fs::last_write_time(untouched, before - std::chrono::hours(1));
    const auto marked = stamp(untouched);

    const std::string web = " --web " + quoted(*root_ / "page") + " --no-search";
    Ran added = run(quoted(PACK) + " shelf " + quoted(copy) + " " +
                        quoted(*root_ / "issues" / "third") + web,
                    *root_);
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.out.find("a shelf of 4 issues"), std::string::npos) << added.out;
    EXPECT_NE(added.out.find("(1 issues built now)"), std::string::npos) << added.out;
    EXPECT_EQ(stamp(untouched), marked);
    EXPECT_TRUE(fs::exists(copy / "third" / "cover.png"));
    EXPECT_NE(read_text_file(copy / "index.html").find("third/cover.png"), std::string::npos);

    // Named again unchanged: nothing is built. Changed: it is built again.
    Ran again = run(quoted(PACK) + " shelf " + quoted(copy) + " " +
                        quoted(*root_ / "issues" / "first") + web,
                    *root_);
    EXPECT_NE(again.out.find("(0 issues built now)"), std::string::npos) << again.out;
    EXPECT_EQ(stamp(untouched), marked);
    fs::copy_file(*root_ / "issues" / "second" / "korvex2.dat",
                  *root_ / "issues" / "first" / "korvex2.dat",
                  fs::copy_options::overwrite_existing);
    Ran changed = run(quoted(PACK) + " shelf " + quoted(copy) + " " +
                          quoted(*root_ / "issues" / "first") + web,
                      *root_);
    EXPECT_NE(changed.out.find("a shelf of 4 issues, 122 articles (1 issues built now)"),
              std::string::npos)
        << changed.out;
    EXPECT_NE(stamp(untouched), marked);
}

// The search's shards after adding an issue and changing one are the very
// files a shelf made from nothing of the same issues has: the changed
// issue's old words are gone, its new ones in, the rest kept.
TEST_F(Shelf, TheSearchIndexAfterAddingAndChangingIsTheIndexMadeWhole) {
    const fs::path r = *root_ / "search";
    fs::remove_all(r);
    fs::create_directories(r);
    const std::string web = " --web " + quoted(*root_ / "page");
    const auto build = [&](const std::string& word) {
        fs::remove_all(r / "src");
        fs::copy(*root_ / "src" / "first", r / "src", fs::copy_options::recursive);
        write_text_file(r / "src" / "articles" / "001.txt",
                        "Changing\n\nThis one speaks of the " + word + ".\n");
        ASSERT_EQ(
            run(quoted(PACK) + " build " + quoted(r / "src") + " " + quoted(r / "changing"), r)
                .status,
            0);
    };
    const auto shelf = [&](const fs::path& out, const std::string& issues) {
        const Ran ran = run(quoted(PACK) + " shelf " + quoted(out) + " " + issues + web, r);
        ASSERT_EQ(ran.status, 0) << ran.err;
    };
    const std::string second = quoted(*root_ / "issues" / "second.zip");
    const std::string third = quoted(*root_ / "issues" / "third");
    build("wombatharp");
    shelf(r / "grown", quoted(r / "changing") + " " + second);
    const fs::path shards = r / "grown" / "search";
    EXPECT_NE(read_text_file(shards / "776f6d.txt").find("wombatharp\t0.1*1\n"), std::string::npos);
    EXPECT_NE(read_text_file(shards / "71756f.txt").find("quokkaflute\t1.1*1\n"),
              std::string::npos);
    shelf(r / "grown", third);
    build("quokkaflute");
    shelf(r / "grown", quoted(r / "changing"));
    EXPECT_FALSE(fs::exists(shards / "776f6d.txt"));
    EXPECT_NE(read_text_file(shards / "71756f.txt").find("quokkaflute\t0.1*1 1.1*1\n"),
              std::string::npos);

    shelf(r / "whole", quoted(r / "changing") + " " + second + " " + third);
    std::map<std::string, std::string> grown, whole;
    for (const auto& e : fs::directory_iterator(shards))
        grown[e.path().filename().string()] = read_text_file(e.path());
    for (const auto& e : fs::directory_iterator(r / "whole" / "search"))
        whole[e.path().filename().string()] = read_text_file(e.path());
    EXPECT_GT(whole.size(), 10u);
    EXPECT_EQ(grown.size(), whole.size());
    for (const auto& [name, text] : whole) EXPECT_EQ(grown[name], text) << name;
    EXPECT_EQ(whole["index.json"].find("wom"), std::string::npos);
}

// A run stopped while the index was being brought up to date (here: its mark
// left behind and a shard cut short) is mended by the next run, even when
// no issue changed since.
TEST_F(Shelf, ARunStoppedWhileUpdatingTheIndexIsMendedByTheNext) {
    const fs::path out = *root_ / "stopped";
    fs::remove_all(out);
    const std::string shelf = quoted(PACK) + " shelf " + quoted(out) + " " +
                              quoted(*root_ / "issues" / "second.zip") + " --web " +
                              quoted(*root_ / "page");
    Ran ran = run(shelf, *root_);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const fs::path shard = out / "search" / "71756f.txt";
    const std::string whole = read_text_file(shard);
    ASSERT_NE(whole.find("quokkaflute\t0.1*1\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(out / "search" / "updating"));

    write_text_file(out / "search" / "updating", "");
    write_text_file(shard, whole.substr(0, 5));
    ran = run(shelf, *root_);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(read_text_file(shard), whole);
    EXPECT_FALSE(fs::exists(out / "search" / "updating"));
}

} // namespace
} // namespace korvex::test
