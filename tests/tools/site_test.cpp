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
        root_ = scratch_dir(
            "site-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A stand-in page and an issue whose archive names are upper case.
        for (const char* f : {"index.html", "korvex-page.js", "korvex-web.js", "korvex-web.wasm"})
            write_text_file(root_ / "page" / f, std::string("page file ") + f);
        for (const char* f : {"KORVEX1.DAT", "korvex2.dat", "Korvex3.dat"})
            write_text_file(root_ / "issue" / f, std::string("archive ") + f);
    }
    int run(const std::string& args, std::string& err) const {
        const fs::path err_file = root_ / "stderr.txt";
        const std::string cmd =
            "'" + tool_.string() + "' site " + args + " >/dev/null 2>'" + err_file.string() + "'";
        const int status = std::system(cmd.c_str());
        err = read_text_file(err_file);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dirs(const std::string& out) const {
        return "'" + (root_ / "issue").string() + "' '" + (root_ / out).string() + "' --web '" +
               (root_ / "page").string() + "'";
    }
    const fs::path tool_ = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
    fs::path root_;
};

TEST_F(Site, CopiesThePageAndTheArchivesUnderTheNamesThePageAsksFor) {
    std::string err;
    ASSERT_EQ(run(dirs("out/site"), err), 0) << err;
    const fs::path out = root_ / "out" / "site";
    EXPECT_EQ(read_text_file(out / "korvex-web.wasm"), "page file korvex-web.wasm");
    EXPECT_EQ(read_text_file(out / "index.html"), "page file index.html");
    EXPECT_EQ(read_text_file(out / "korvex1.dat"), "archive KORVEX1.DAT");
    EXPECT_EQ(read_text_file(out / "korvex3.dat"), "archive Korvex3.dat");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out)) ++files;
    EXPECT_EQ(files, 7);
}

TEST_F(Site, TheSourcesTitleAndNumberTitleThePage) {
    write_text_file(root_ / "page" / "index.html",
                    "<html><title>KORVEX</title><h1>KORVEX</h1></html>");
    write_text_file(root_ / "src" / "contents.txt",
                    "title Tom & Jerry's <Zine>\nnumber 4\npage 0 strip 0\nheading H\n1 T\n");
    std::string err;
    ASSERT_EQ(run(dirs("out") + " --source '" + (root_ / "src").string() + "'", err), 0) << err;
    EXPECT_EQ(read_text_file(root_ / "out" / "index.html"),
              "<html><title>Tom &amp; Jerry's &lt;Zine&gt; #4</title><h1>Tom &amp; Jerry's "
              "&lt;Zine&gt; #4</h1></html>");
    // A source without a title says so.
    write_text_file(root_ / "src" / "contents.txt", "page 0 strip 0\nheading H\n1 T\n");
    EXPECT_EQ(run(dirs("out") + " --source '" + (root_ / "src").string() + "'", err), 1);
    EXPECT_NE(err.find("no 'title' line"), std::string::npos) << err;
}

TEST_F(Site, AMissingArchiveOrPageFileIsNamedAndNothingIsMade) {
    std::string err;
    fs::remove(root_ / "issue" / "korvex2.dat");
    EXPECT_EQ(run(dirs("out"), err), 1);
    EXPECT_NE(err.find((root_ / "issue" / "korvex2.dat").string() + ": missing"), std::string::npos)
        << err;
    write_text_file(root_ / "issue" / "korvex2.dat", "archive");
    fs::remove(root_ / "page" / "korvex-web.wasm");
    EXPECT_EQ(run(dirs("out"), err), 1);
    EXPECT_NE(err.find("is not in " + (root_ / "page").string()), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(root_ / "out"));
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
    fs::copy_file(tool_, bin / "korvex-pack");
    const std::string cmd = "'" + (bin / "korvex-pack").string() + "' site '" +
                            (root_ / "issue").string() + "' '" + (root_ / "out").string() +
                            "' >/dev/null 2>'" + (root_ / "err.txt").string() + "'";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    const std::string err = read_text_file(root_ / "err.txt");
    EXPECT_NE(err.find("is not in " + (root_ / "usr" / "share" / "korvex" / "web").string()),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" or " + tree_page.string() + ";"), std::string::npos) << err;

    fs::create_directories(root_ / "usr" / "share" / "korvex");
    fs::copy(root_ / "page", root_ / "usr" / "share" / "korvex" / "web",
             fs::copy_options::recursive);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_text_file(root_ / "err.txt");
    EXPECT_EQ(read_text_file(root_ / "out" / "index.html"), "page file index.html");
}

} // namespace
} // namespace korvex::test
