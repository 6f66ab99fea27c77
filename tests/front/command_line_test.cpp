// SPDX-License-Identifier: MIT
// The command line of korvex: what it refuses before a run starts, and what
// the program says when a run cannot start or stops for want of keys.
#include "front/options.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <vector>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// Checks korvex's command line at two levels. The screenshot names and the list of exit statuses
// are tested by direct use of what front/options.h declares, while the last test runs the built
// program through the shell and compares its exit status and standard error with a table. Those
// runs share one working folder, so files written by one case are still there when the loop ends.
TEST(CommandLine, AScreenshotNameIsCheckedBeforeTheRun) {
    const fs::path dir = scratch_dir("screenshot-names");
    struct Case {
        fs::path path;
        std::string fault; // empty: accepted
    };
    // The ending is matched without regard to case (shot.PNG passes), a bare name needs no folder,
    // and a named folder must already exist.
    const Case cases[] = {
        {"shot.png", ""},
        {dir / "shot.PNG", ""},
        {dir / "shot.jpg", "screenshots are PNG files; give a name that ends in .png"},
        {dir / "shot", "screenshots are PNG files"},
        {dir / "missing" / "shot.png",
         "the folder '" + (dir / "missing").string() + "' does not exist"},
    };
    for (const Case& c : cases) {
        const Status s = check_screenshot_path(c.path);
        if (c.fault.empty()) {
            EXPECT_TRUE(s.ok()) << c.path << ": " << s.message();
        } else {
            ASSERT_FALSE(s.ok()) << c.path;
            // A substring match, so a case may give only the start of the message, as the one
            // without an ending does.
            EXPECT_NE(s.message().find(c.fault), std::string::npos) << s.message();
        }
    }
}

struct Ran {
    int status = -1;
    std::string err;
};

// korvex with the arguments, in `cwd`.
Ran korvex(const fs::path& cwd, const std::string& args) {
    const fs::path err = cwd / "stderr.txt";
    // The paths are quoted but args is not, so the shell splits it and honours its quotes: --keys
    // '2 Enter' arrives as two arguments, the second with the blank inside. A path with a single
    // quote in it would break the command.
    const std::string cmd = "cd '" + cwd.string() + "' && '" +
                            (fs::path(KORVEX_BINARY_DIR) / "korvex").string() + "' " + args +
                            " >/dev/null 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    Ran r;
    // Stays -1 when the shell did not exit normally, which matches no expected status.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

// --help lists the statuses of docs/exit-status.md, in its order: a status
// added to one and not the other fails here.
TEST(CommandLine, TheHelpListsTheDocumentedStatuses) {
    std::ifstream in(fs::path(KORVEX_SOURCE_DIR) / "docs" / "exit-status.md");
    ASSERT_TRUE(in);
    std::vector<int> documented;
    std::string row;
    while (std::getline(in, row)) {
        int status = 0;
        // sscanf returns 1 once the number is read, so "| 3 | text" yields 3, while a row whose
        // first cell is not a number converts nothing and is passed over.
        if (std::sscanf(row.c_str(), "| %d |", &status) == 1) documented.push_back(status);
    }
    std::vector<int> listed;
    for (const ExitStatusLine& line : EXIT_STATUS_LINES) listed.push_back(line.status);
    // Comparing the vectors whole makes order and duplicates count too.
    EXPECT_EQ(listed, documented);
}

TEST(CommandLine, TheProgramSaysWhyARunDidNotStartOrStopped) {
    const fs::path issue = fs::path(KORVEX_BINARY_DIR) / "magazine";
    if (!fs::exists(issue / "korvex1.dat")) GTEST_SKIP() << "the sample issue has not been built";
    // The working folder of every run below. It must hold no korvex1.dat, or the case "no issue
    // here" would find an issue in '.'.
    const fs::path empty = scratch_dir("command-line-empty");
    const std::string in = " --headless -C '" + issue.string() + "'";
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string err; // the whole of standard error
    };
    // Running out of keys ends with 0, or with 3 under --strict-keys, though the message is the
    // same; giving no keys at all is 3 even without it. Command lines that are refused end with 2.
    // The count in the message is of keys, so '2 Enter' is 2 and a lone 2 is "1 key".
    const Case cases[] = {
        {"no keys", in, 3,
         "korvex: no keys were given (--keys or --keys-file), so the run stopped at its first "
         "key wait, the detail prompt\n"},
        {"keys run out", in + " --keys '2 Enter'", 0,
         "korvex: the key script ran out after 2 keys; the run stopped at the next key wait\n"},
        {"keys run out, strictly", in + " --keys '2 Enter' --strict-keys", 3,
         "korvex: the key script ran out after 2 keys; the run stopped at the next key wait\n"},
        {"keys run out, outputs written", in + " --keys 2 --text menu.txt --screenshot menu.png", 0,
         "korvex: the key script ran out after 1 key; the run stopped at the next key wait\n"},
        {"strict without headless", "-C '" + issue.string() + "' --strict-keys", 2,
         "korvex: --keys, --keys-file, --shots, --text-shots, --key-delay, --record-hold and "
         "--strict-keys need --headless\n"},
        {"keys to the end", in + " --keys '2 Esc'", 0, ""},
        {"no issue here", "--headless", 2, "korvex: cannot find korvex1.dat in '.'\n"},
        {"the folder as the argument", "--headless --keys '1 Esc' '" + issue.string() + "'", 0, ""},
        {"the folder twice", "-C . '" + issue.string() + "'", 2,
         "korvex: the magazine's folder is given twice, as -C . and as " + issue.string() +
             "; give it once\n"},
        {"two folders", "--headless a b", 2,
         "korvex: The following argument was not expected: b; korvex --help lists the options\n"},
        {"an unknown option", "--frob", 2,
         "korvex: The following argument was not expected: --frob; korvex --help lists the "
         "options\n"},
        {"a value out of range", "--scale 0", 2,
         "korvex: --scale: Value 0 not in range 1 to 16; korvex --help lists the options\n"},
        {"a JPEG name", in + " --keys 2 --screenshot shot.jpg", 2,
         "korvex: --screenshot 'shot.jpg': screenshots are PNG files; give a name that ends in "
         ".png\n"},
        {"a missing folder", in + " --keys 2 --screenshot no/shot.png", 2,
         "korvex: --screenshot 'no/shot.png': the folder 'no' does not exist\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = korvex(empty, c.args);
        EXPECT_EQ(r.status, c.status);
        // Compared whole, so an empty string demands that the run print nothing to standard error.
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(fs::exists(empty / "shot.jpg")) << "a refused name is never written";
    // Left by the case "keys run out, outputs written": a run that stops for want of keys still
    // writes its text and screenshot.
    EXPECT_TRUE(fs::exists(empty / "menu.txt") && fs::exists(empty / "menu.png"));
}

} // namespace
} // namespace korvex::test
