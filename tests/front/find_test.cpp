// SPDX-License-Identifier: MIT
// Find: words and their hits on the sample issue and on a small issue made
// for the cases that matter (accents, a word split where a line wraps, a
// word only in a title, words on two different pages).
#include "front/find.h"
#include "menu/issue_fixture.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

std::string hits(IssueMap& issue, std::string_view words) {
    std::string out;
    for (const FindHit& h : find_words(issue, words)) {
        if (!out.empty()) out += ' ';
        out += to_string(h.position);
    }
    return out;
}

TEST(Find, TheSampleIssue) {
    const auto dir = built_magazine_dir();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    DirectoryStore files(dir);
    IssueMap issue(files);
    const struct {
        const char* words;
        const char* hits;
    } cases[] = {
        {"győr", "2/109:2 2/109:5 2/126:2"},
        {"GYOR", "2/109:2 2/109:5 2/126:2"},
        {"szolo", "2/126:2"},
        {"plane haunted", "2/16:2 2/178:1"},
        {"haunted plane", "2/16:2 2/178:1"},
        {"xylophone", ""},
        {"", ""},
        {"  ", ""},
        {"→", ""}, // no place in the code page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(hits(issue, c.words), c.hits);
    }
    // A hit's title and context, and its position opens that page.
    const auto found = find_words(issue, "szolo");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "Nightshift on Nightshift");
    EXPECT_NE(found[0].context.find("Szőlő is not szolo"), std::string::npos) << found[0].context;
    EXPECT_TRUE(issue.check(found[0].position));
}

TEST(Find, ASmallIssue) {
    // Item 30 is the first row of the built-in menu ("Welcome aboard").
    std::string text;
    const auto line = [&text](std::string_view s) {
        text += s;
        text += "\r\n";
    };
    line("Alpha: \x9A"
         "ber die \x81"
         "berall, Gy\x93r.");
    // 75 letters, a blank, then the word runs over column 79: the row ends
    // after "wond" and the byte after it is skipped.
    line(std::string(75, 'a') + " wonderful");
    // The wrapped line takes two rows: the last filler opens page 2.
    for (int i = 0; i < 19; ++i) line("filler");
    line("Omega on the second page.");
    Issue fixture;
    fixture.items[30] = text_bytes(text);
    Machine m;
    fixture.install(m);
    IssueMap issue(*m.store);
    ASSERT_EQ(issue.article(30).page_starts.size(), 2u);
    const struct {
        const char* words;
        const char* hits;
    } cases[] = {
        {"uber", "2/30:1"},      // Über, über: accents and case folded
        {"ÜBERALL", "2/30:1"},   // and in the words given
        {"gyor", "2/30:1"},      // ő
        {"wonderful", "2/30:1"}, // split where the line wraps
        {"omega", "2/30:2"},     // the second page
        {"alpha omega", ""},     // on two different pages
        {"aboard", ""},          // only in the title
        {"berall", ""},          // inside a word
        {"zebra", ""},           // nowhere
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(hits(issue, c.words), c.hits);
    }
    EXPECT_EQ(hits_as_json_lines(find_words(issue, "omega")),
              "{\"position\":\"2/30:2\",\"title\":\"Welcome aboard\",\"context\":\"filler Omega on "
              "the second page.\"}\n");
}

} // namespace
} // namespace korvex::test
