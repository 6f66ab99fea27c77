// SPDX-License-Identifier: MIT
// korvex-pack site: the reader's page and an issue's archives in one folder.
#include "tools/issue_source.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>

namespace korvex::test {
namespace {

class Site : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(tool_)) GTEST_SKIP() << tool_ << " has not been built";
        // The root is named after the running test so that tests do not share files. In a
        // parameterized test that name also holds the case's name, so the cases stay apart too.
        root_ = scratch_dir(
            "site-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A stand-in page and an issue whose archive names are upper case
        // (and whose contents verify refuses).
        for (const char* f : {"korvex-page.js", "korvex-web.js", "korvex-web.wasm"})
            write_text_file(root_ / "page" / f, std::string("page file ") + f);
        // The page links a favicon.png that is not written here, yet the first test still expects
        // a favicon in the published folder.
        write_text_file(root_ / "page" / "index.html", STAND_IN_PAGE);
        for (const char* f : {"KORVEX1.DAT", "korvex2.dat", "Korvex3.dat"})
            write_text_file(root_ / "issue" / f, std::string("archive ") + f);
    }
    // `args` goes to the shell as it is, so callers quote their own paths. Standard output is
    // dropped; `err` is replaced by this run's standard error.
    int run(const std::string& args, std::string& err) const {
        const fs::path err_file = root_ / "stderr.txt";
        const std::string cmd =
            "'" + tool_.string() + "' site " + args + " >/dev/null 2>'" + err_file.string() + "'";
        const int status = std::system(cmd.c_str());
        err = read_text_file(err_file);
        // std::system returns a wait status, not an exit code, so it has to be decoded. A child
        // ended by a signal gives -1, which matches none of the statuses the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // `out` is relative to the test's root and may have several levels, as in "out/site". Tests
    // add further options after the returned text.
    std::string dirs(const std::string& out) const {
        return "'" + (root_ / "issue").string() + "' '" + (root_ / out).string() + "' --web '" +
               (root_ / "page").string() + "'";
    }
    // The title stands in both <title> and the h1, and each file is written as "./name" in double
    // quotes. The first test relies on these exact forms when it looks for the new title and the
    // hashed names.
    static constexpr const char* STAND_IN_PAGE =
        "<title>KORVEX</title><h1 id=\"issue-title\">KORVEX</h1><link href=\"./favicon.png\">"
        "<script src=\"./korvex-web.js\"></script><script src=\"./korvex-page.js\"></script>"
        "{\"./korvex-web.wasm\" \"./korvex1.dat\" \"./korvex2.dat\" \"./korvex3.dat\"}";
    const fs::path tool_ = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
    fs::path root_;
};

// The file of `dir` whose name is PREFIX.HASH.EXT; its hash (empty when there is none).
std::string hashed(const fs::path& dir, const std::string& prefix, const std::string& ext,
                   fs::path* found = nullptr) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        // `ext` includes its dot. For "korvex1" and ".dat" the length must be 7 + 1 + 8 + 4 = 20,
        // so "korvex1.dat" with its 11 characters does not match. The fixed length is what
        // guarantees eight characters between the prefix and the extension.
        if (n.size() == prefix.size() + 1 + 8 + ext.size() && n.starts_with(prefix + ".") &&
            n.ends_with(ext)) {
            if (found) *found = e.path();
            return n.substr(prefix.size() + 1, 8);
        }
    }
    return "";
}

TEST_F(Site, NamesEachFileByItsContentsAndIndexHtmlNamesThem) {
    std::string err;
    // The archives are plain text that verify refuses, so publishing them needs --publish-damaged.
    // The title has angle brackets to show that it is escaped in the HTML.
    ASSERT_EQ(run(dirs("out/site") + " --publish-damaged --title 'Issue <2>'", err), 0) << err;
    const fs::path out = root_ / "out" / "site";
    const std::string html = read_text_file(out / "index.html");
    fs::path wasm, k1, k3;
    ASSERT_NE(hashed(out, "korvex-web", ".wasm", &wasm), "");
    ASSERT_NE(hashed(out, "korvex1", ".dat", &k1), "");
    ASSERT_NE(hashed(out, "korvex3", ".dat", &k3), "");
    EXPECT_EQ(read_text_file(wasm), "page file korvex-web.wasm");
    // The archive was given as KORVEX1.DAT but is published under a lower-case name; its contents
    // show which source file was taken.
    EXPECT_EQ(read_text_file(k1), "archive KORVEX1.DAT");
    EXPECT_EQ(read_text_file(k3), "archive Korvex3.dat");
    for (const fs::path& f : {wasm, k1, k3})
        EXPECT_NE(html.find("\"./" + f.filename().string() + "\""), std::string::npos) << html;
    EXPECT_NE(html.find("<title>Issue &lt;2&gt;</title>"), std::string::npos) << html;
    EXPECT_NE(html.find(">Issue &lt;2&gt;</h1>"), std::string::npos) << html;
    // The plain name must be gone: a leftover reference would point to a file that the folder does
    // not have.
    EXPECT_EQ(html.find("\"./korvex1.dat\""), std::string::npos) << html;
    ASSERT_NE(hashed(out, "favicon", ".png"), "");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out)) ++files;
    // index.html, three page files, three archives and the favicon make eight, so a stray extra
    // file fails here.
    EXPECT_EQ(files, 8);

    // Published again with one archive changed: it alone has a new name.
    const std::string before = hashed(out, "korvex3", ".dat");
    const std::string wasm_before = hashed(out, "korvex-web", ".wasm");
    write_text_file(root_ / "issue" / "Korvex3.dat", "archive, second edition");
    ASSERT_EQ(run(dirs("out/again") + " --publish-damaged", err), 0) << err;
    EXPECT_NE(hashed(root_ / "out" / "again", "korvex3", ".dat"), before);
    // The second run writes to another folder beside a changed archive, and the wasm keeps its
    // name: neither the folder nor the other files enter into its hash.
    EXPECT_EQ(hashed(root_ / "out" / "again", "korvex-web", ".wasm"), wasm_before);
}

TEST_F(Site, RefusesAnIssueThatVerifyRefuses) {
    std::string err;
    // The same input as in the first test, without --publish-damaged. The message has to name that
    // option as well as the failing archive and item.
    EXPECT_EQ(run(dirs("out"), err), 1);
    EXPECT_NE(err.find("the issue fails verify"), std::string::npos) << err;
    EXPECT_NE(err.find("--publish-damaged"), std::string::npos) << err;
    EXPECT_NE(err.find("korvex1.dat: item 200"), std::string::npos) << err;
    // The refusal has to come before the output folder is created, so that no half-made site is
    // left.
    EXPECT_FALSE(fs::exists(root_ / "out"));
}

TEST_F(Site, TheSampleIssueIsPublishedUnderItsMenusFirstTitle) {
    const fs::path sample = built_magazine_dir();
    if (sample.empty()) GTEST_SKIP() << "the sample issue has not been built";
    std::string err;
    // No --publish-damaged here, so the sample has to pass verify, and no --title, so the name has
    // to come from the issue itself.
    const std::string args = "'" + sample.string() + "' '" + (root_ / "sample").string() +
                             "' --web '" + (root_ / "page").string() + "'";
    ASSERT_EQ(run(args, err), 0) << err;
    const std::string html = read_text_file(root_ / "sample" / "index.html");
    EXPECT_NE(html.find("<title>KORVEX #1 - EDITORIAL</title>"), std::string::npos) << html;
}

// The page's name: --title, else the source's contents.txt (named by
// --source, or the source folder the issue was built into), else the menu.
struct NameCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores, as GoogleTest requires.
    const char* name;
    const char* contents; // src/contents.txt
    const char* issue;    // the issue's folder under the test's root
    // May hold the placeholder SRC_DIR, which the test replaces with the real source folder.
    const char* args;
    int status;
    const char* expected; // in index.html, or on standard error when status != 0
};

class SiteNames : public Site, public testing::WithParamInterface<NameCase> {};

TEST_P(SiteNames, ComeFromTheTitleOptionTheSourceOrTheMenu) {
    const NameCase& c = GetParam();
    write_text_file(root_ / "src" / "contents.txt", c.contents);
    // Archives in src/out, right below contents.txt, look like an issue built into its own source
    // folder. Cases that use "src/out" let the tool find the source from there; the others use the
    // archives SetUp wrote to "issue".
    for (const char* f : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        write_text_file(root_ / "src" / "out" / f, std::string("archive ") + f);
    std::string extra = c.args;
    // The case table is fixed before any test's root exists, so the path can only be filled in
    // here. 7 is the length of "SRC_DIR".
    if (const std::size_t at = extra.find("SRC_DIR"); at != std::string::npos)
        extra.replace(at, 7, "'" + (root_ / "src").string() + "'");
    std::string err;
    const std::string args = "'" + (root_ / c.issue).string() + "' '" + (root_ / "site").string() +
                             "' --web '" + (root_ / "page").string() + "' --publish-damaged " +
                             extra;
    ASSERT_EQ(run(args, err), c.status) << err;
    if (c.status != 0) {
        EXPECT_NE(err.find(c.expected), std::string::npos) << err;
        // A refused run is judged by its message alone; there is no page to read.
        return;
    }
    const std::string html = read_text_file(root_ / "site" / "index.html");
    EXPECT_NE(html.find(std::string("<title>") + c.expected + "</title>"), std::string::npos)
        << html;
}

// The name joins the title and the number as "... #4", and its & and < > have to come out escaped.
constexpr const char* TITLED =
    "title Tom & Jerry's <Zine>\nnumber 4\npage 0 strip 0\nheading H\n1 T\n";
constexpr const char* UNTITLED = "page 0 strip 0\nheading H\n1 T\n";

// The last two cases share one untitled source. When it is only found from the issue's folder, the
// menu's title is used instead; when --source names it, the missing title is an error with status
// 1.
INSTANTIATE_TEST_SUITE_P(
    Site, SiteNames,
    testing::Values(NameCase{"SourceNamed", TITLED, "issue", "--source SRC_DIR", 0,
                             "Tom &amp; Jerry's &lt;Zine&gt; #4"},
                    NameCase{"BuiltIntoItsSource",
                             "title Die Laterne\npage 0 strip 0\nheading H\n1 T\n", "src/out", "",
                             0, "Die Laterne"},
                    NameCase{"TitleOptionFirst", TITLED, "src/out", "--title Other", 0, "Other"},
                    NameCase{"UntitledSourceFallsBackToTheMenu", UNTITLED, "src/out", "", 0,
                             "KORVEX #1 - EDITORIAL"},
                    NameCase{"UntitledSourceNamedIsRefused", UNTITLED, "issue", "--source SRC_DIR",
                             1, "has no 'title' line"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Site, AMissingArchiveOrPageFileIsNamedAndNothingIsMade) {
    std::string err;
    fs::remove(root_ / "issue" / "korvex2.dat");
    EXPECT_EQ(run(dirs("out"), err), 1);
    EXPECT_NE(err.find((root_ / "issue" / "korvex2.dat").string() + ": missing"), std::string::npos)
        << err;
    // The archive is put back so that the next run gets as far as the page's files. Its text would
    // still fail verify, so the message expected below also shows that a missing page file is
    // reported before that refusal.
    write_text_file(root_ / "issue" / "korvex2.dat", "archive");
    fs::remove(root_ / "page" / "korvex-web.wasm");
    EXPECT_EQ(run(dirs("out"), err), 1);
    EXPECT_NE(err.find("is not in " + (root_ / "page").string()), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(root_ / "out"));
    // Leaving out the output folder is a usage error, told apart from a failed run by status 2
    // instead of 1.
    EXPECT_EQ(run("'" + (root_ / "issue").string() + "'", err), 2);
}

// Without --web the page is looked for beside an installed korvex-pack
// (share/korvex/web), then in the source tree's web build; when it is in
// none, the message names every folder looked in.
TEST_F(Site, WithoutWebThePageIsFoundWhereItIsInstalledElseEveryPlaceIsNamed) {
    const fs::path tree_page = fs::path(KORVEX_SOURCE_DIR) / "build" / "web" / "site";
    if (fs::exists(tree_page / "korvex-web.wasm"))
        GTEST_SKIP() << "this source tree has a web build, found before any missing page";
    const fs::path bin = root_ / "usr" / "bin";
    fs::create_directories(bin);
    // The copy is run from usr/bin under the test's root, so the installed page is looked for in
    // usr/share there and not on the real system.
    fs::copy_file(tool_, bin / "korvex-pack");
    // Written out by hand because run starts the tool from the build folder and dirs always adds
    // --web.
    const std::string cmd = "'" + (bin / "korvex-pack").string() + "' site '" +
                            (root_ / "issue").string() + "' '" + (root_ / "out").string() +
                            "' --publish-damaged >/dev/null 2>'" + (root_ / "err.txt").string() +
                            "'";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    const std::string err = read_text_file(root_ / "err.txt");
    EXPECT_NE(err.find("is not in " + (root_ / "usr" / "share" / "korvex" / "web").string()),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" or " + tree_page.string() + ";"), std::string::npos) << err;

    // fs::copy creates the folder "web" itself but not its parents, so these have to exist first.
    fs::create_directories(root_ / "usr" / "share" / "korvex");
    fs::copy(root_ / "page", root_ / "usr" / "share" / "korvex" / "web",
             fs::copy_options::recursive);
    // The very same command now succeeds; the installed page is the only thing that changed.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_text_file(root_ / "err.txt");
    // The installed page's files, named by their contents.
    EXPECT_NE(hashed(root_ / "out", "korvex-web", ".wasm"), "");
}

} // namespace
} // namespace korvex::test
