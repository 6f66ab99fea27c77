// SPDX-License-Identifier: MIT
// korvex-pack new, and a maker's issue grown from it: built, verified and
// read by the korvex program itself, headless, with no rebuild of the reader.
#include "authoring/issue.h"
#include "authoring/starter.h"
#include "issue_source.h"

#include "authoring/picture_codec.h"
#include "image/png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

namespace korvex::test {
namespace {

// Starts a named program from the build folder and returns its exit status, or -1 if the shell did
// not exit normally. The tests use it to make a starter issue, build and verify it, and drive the
// reader with scripted keys. Output is discarded, so whatever a test wants to know beyond the
// status it reads from files the programs wrote, or gets by calling the library directly.
int run(const std::string& tool, const std::string& args) {
    const fs::path bin = fs::path(KORVEX_BINARY_DIR) / tool;
    const std::string cmd = "'" + bin.string() + "' " + args + " >/dev/null 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The path must not contain a single quote itself, as that would end the shell's quoting early.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

TEST(Starter, WritesAnIssueThatBuildsAndRefusesAFolderInUse) {
    const fs::path dir = scratch_dir("starter") / "issue";
    ASSERT_EQ(run("korvex-pack", "new " + quoted(dir)), 0);
    for (const char* f :
         {"contents.txt", "closing.txt", "articles/000.txt", "articles/001.txt", "articles/002.txt",
          "art/backdrop.png", "art/sheet.png", "art/palette.gpl"})
        EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
    Warnings warnings;
    // Built in-process rather than through korvex-pack, because the test needs the list of
    // warnings and not just a status.
    auto built = build_issue(dir, dir / "out", warnings);
    ASSERT_TRUE(built.ok()) << built.message();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // The folder now holds the issue made above, so a second start in it must be refused with this
    // exact text.
    EXPECT_EQ(write_starter_issue(dir).message(),
              dir.string() + ": the folder is not empty; name a new or empty one");

    // The palette file lists the sixteen start colours in order.
    const std::string gpl = read_text_file(dir / "art" / "palette.gpl");
    EXPECT_TRUE(gpl.starts_with("GIMP Palette\n"));
    for (int n = 0; n < 16; ++n) {
        const std::uint32_t rgb = start_colour_rgb(n);
        char line[32];
        // Red is the top byte of a 24-bit value, and numbers are padded to three places: 0xAA5500
        // gives "170  85   0", a tab, then the colour's number. The longest line, with two-digit
        // colour numbers, is 21 characters and fits the buffer.
        std::snprintf(line, sizeof line, "%3u %3u %3u\tcolour %d", rgb >> 16, (rgb >> 8) & 0xFF,
                      rgb & 0xFF, n);
        EXPECT_NE(gpl.find(line), std::string::npos) << line;
    }
}

// The maker's issue: two pages, five articles, its own titles and closing text.
const char* const GROWN_CONTENTS = "page 0 strip 40\n"
                                   "heading T H E   L A N T E R N\n"
                                   "0  Lighting the first lamp\n"
                                   "1  A map of the harbour\n"
                                   "2  Letters from the keeper\n"
                                   "page 1 strip 16\n"
                                   "heading STORIES\n"
                                   "105  The tide that came twice\n"
                                   "106  Salt and copper\n";

TEST(Starter, AMakersIssueGrownFromItIsReadByTheUnchangedReader) {
    const fs::path dir = scratch_dir("starter-grown") / "lantern";
    ASSERT_EQ(run("korvex-pack", "new " + quoted(dir)), 0);
    // Overwrites the starter's contents file. The articles written below replace 000 to 002 and
    // add 105 and 106, so all five ids named here have a text.
    write_text_file(dir / "contents.txt", GROWN_CONTENTS);
    const std::pair<const char*, const char*> articles[] = {
        {"000.txt", "The first lamp is lit at dusk.\n"},
        {"001.txt", "North pier, south pier, and the long mole between.\n"},
        {"002.txt", "Dear readers, the wind has been kind this month.\n"},
        {"105.txt", "The tide came in twice that night, and nobody slept.\n"},
        {"106.txt", "Salt eats copper; the keeper polishes it every morning.\n"},
    };
    for (const auto& [name, text] : articles) write_text_file(dir / "articles" / name, text);
    write_text_file(dir / "closing.txt", "offset 0\n"
                                         "newlines-after 1\n"
                                         "[characters]\n"
                                         "Thank you for reading THE LANTERN\n"
                                         "  the harbour's own magazine\n"
                                         "[colours]\n"
                                         "EEEEE EEE EEE EEEEEEE EEE EEEEEEE\n"
                                         "  333 333333333 333 333333333\n"
                                         "[end]\n");

    const fs::path out = dir / "out";
    ASSERT_EQ(run("korvex-pack", "build " + quoted(dir) + " " + quoted(out)), 0);
    ASSERT_EQ(run("korvex-pack", "verify " + quoted(out)), 0);

    // Page 0, the third article; back; page 1 and its first article; back; out.
    const fs::path shots = dir / "shots";
    ASSERT_EQ(run("korvex", "--headless -C " + quoted(out) +
                                " --keys '2 Enter Esc Right Up Enter Esc Esc' --text-shots " +
                                quoted(shots) + " --text " + quoted(dir / "end.txt")),
              0);
    std::vector<std::string> screens;
    // Shots are numbered from 0001.txt, so screens[0] holds shot 1. The loop stops at the first
    // number without a file.
    for (int i = 1;; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.txt", i);
        if (!fs::exists(shots / name)) break;
        screens.push_back(read_text_file(shots / name));
    }
    // An ASSERT, because the checks below index up to screens[6]. The third article is at index 2;
    // Esc, Right, Up and Enter then lead to one more screen apiece, which puts page 1 at index 4
    // and article 105 at index 6.
    ASSERT_EQ(screens.size(), 8u); // the prompt, then a screen at each key wait
    EXPECT_NE(screens[1].find("T H E   L A N T E R N"), std::string::npos) << screens[1];
    EXPECT_NE(screens[1].find("Letters from the keeper"), std::string::npos);
    EXPECT_NE(screens[2].find("Dear readers, the wind has been kind"), std::string::npos)
        << screens[2];
    EXPECT_NE(screens[4].find("The tide that came twice"), std::string::npos) << screens[4];
    EXPECT_NE(screens[4].find("STORIES"), std::string::npos);
    EXPECT_NE(screens[6].find("The tide came in twice that night"), std::string::npos)
        << screens[6];
    // The closing text is looked for in the file named by --text, not among the numbered shots.
    const std::string end = read_text_file(dir / "end.txt");
    EXPECT_NE(end.find("Thank you for reading THE LANTERN"), std::string::npos) << end;
    EXPECT_EQ(end.find("KORVEX issue #1"), std::string::npos) << "not the built-in screen";
}

} // namespace
} // namespace korvex::test
