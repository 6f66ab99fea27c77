// SPDX-License-Identifier: MIT
// What korvex-pack says when it is used wrongly: one line that begins with
// its name and says what is wrong, and the exit status.
#include "issue_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

namespace korvex::test {
namespace {

// Runs korvex-pack through the shell and compares its exit status and the first line of its stderr
// with a table of mistakes. The test first makes and builds a starter issue, which later cases
// reuse, then hands each argument string to pack, which returns a Said. The text comes back
// through stderr.txt in the scratch folder; the shell's redirection empties that file at each run,
// so a Said holds the output of one command.
struct Said {
    int status = -1;
    std::string err;
};

Said pack(const std::string& args, const fs::path& scratch) {
    const fs::path bin = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
    const fs::path err = scratch / "stderr.txt";
    const int raw = std::system(
        ("'" + bin.string() + "' " + args + " >/dev/null 2>'" + err.string() + "'").c_str());
    // std::system gives a wait status, not the exit code, so it has to be unpacked. A shell that
    // did not exit normally yields -1, which matches no expected status.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text_file(err)};
}

TEST(PackMessages, EachMistakeIsOneLineNamingIt) {
    const fs::path dir = scratch_dir("pack-messages");
    const fs::path issue = dir / "issue";
    // The extract cases read from out and the last case needs a folder in use, so both commands
    // must succeed first.
    ASSERT_EQ(pack("new '" + issue.string() + "'", dir).status, 0);
    ASSERT_EQ(pack("build '" + issue.string() + "' '" + (issue / "out").string() + "'", dir).status,
              0);
    fs::create_directories(dir / "empty");
    const std::string out = (issue / "out").string();
    const struct {
        std::string args;
        int status;
        std::string line;   // the first line of stderr, or its start
        std::string ending; // and its end, where the start is not all of it
    } cases[] = {
        {"frob", 2, "korvex-pack: unknown subcommand 'frob'; the subcommands are crunch, ",
         ", verify"},
        {"build '" + (dir / "nowhere").string() + "' '" + (dir / "x").string() + "'", 1,
         "korvex-pack: " + (dir / "nowhere").string() +
             ": the folder is missing (korvex-pack new makes a starter issue)"},
        {"verify '" + (dir / "empty").string() + "'", 1,
         "korvex-pack: " + (dir / "empty").string() +
             ": no archive files here (korvex1.dat, korvex2.dat, korvex3.dat); build them with "
             "korvex-pack build"},
        {"extract '" + out + "' abc '" + (dir / "x").string() + "'", 2,
         "korvex-pack: extract: 'abc' is not an item id (a number, 0 to 65535)"},
        {"extract '" + out + "' 77 '" + (dir / "x").string() + "'", 1,
         "korvex-pack: " + out +
             "/korvex2.dat: item 77: directory record at byte 2488 lies past the end of the file (",
         " bytes): the archive holds no such item"},
        {"list '" + (dir / "missing.dat").string() + "'", 1,
         "korvex-pack: " + (dir / "missing.dat").string() +
             ": cannot be read: No such file or directory"},
        {"new '" + issue.string() + "'", 1,
         "korvex-pack: " + issue.string() + ": the folder is not empty; name a new or empty one"},
    };
    for (const auto& c : cases) {
        const Said s = pack(c.args, dir);
        EXPECT_EQ(s.status, c.status) << c.args;
        // Without a newline find gives npos, and substr then takes the whole text.
        const std::string first = s.err.substr(0, s.err.find('\n'));
        if (c.ending.empty()) {
            EXPECT_EQ(first, c.line) << c.args;
        } else {
            // The middle is left open because it varies, such as a file's size in bytes.
            EXPECT_TRUE(first.starts_with(c.line) && first.ends_with(c.ending)) << first;
        }
    }
}

} // namespace
} // namespace korvex::test
