// SPDX-License-Identifier: MIT
// Every text source by one rule: the contents, an article and the closing
// screen with faults of their own give every fault in one run, in one form,
// and --replace-characters mends what the font can stand in for in all
// three; an issue without closing.txt gets a closing screen of its own; the
// build says where the bar starts.
#include "issue_source.h"

#include "authoring/issue.h"
#include "authoring/starter.h"
#include "textmode/screen_codec.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace korvex::test {
namespace {

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at <= s.size();) {
        const std::size_t nl = std::min(s.find('\n', at), s.size());
        out.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// The characters a crunched stream writes, row by row.
std::vector<std::string> screen_rows(const std::vector<std::uint8_t>& stream) {
    std::vector<std::string> rows(25, std::string(80, ' '));
    screen::decode_crunched(stream, static_cast<std::uint16_t>(stream.size()), 0,
                            [&](std::uint32_t p, std::uint16_t cell) {
                                if (p < screen::SCREEN_BYTES)
                                    rows[p / 160][p % 160 / 2] = static_cast<char>(cell & 0xFF);
                            });
    return rows;
}

// A starter issue whose three text sources each hold characters the font
// lacks: stand-ins in pairs of quotes, and characters with no stand-in.
fs::path faulty_issue(const std::string& name, bool with_unmendable) {
    const fs::path dir = scratch_dir(name);
    EXPECT_TRUE(write_starter_issue(dir / "issue").ok());
    const fs::path src = dir / "issue";
    std::string contents = read_text_file(src / "contents.txt");
    contents.replace(contents.find("1  How this issue was made"), 26,
                     std::string("1  \u201EWarum\u2026\u201C \u2013 so") +
                         (with_unmendable ? " \u20AC" : ""));
    write_text_file(src / "contents.txt", contents);
    write_text_file(src / "articles" / "001.txt",
                    std::string("Er sagte: \u201EWarum\u2026\u201C\n3 \u00D7 4 \u2014 ok\n") +
                        (with_unmendable ? "\u2603\n" : ""));
    write_text_file(src / "closing.txt",
                    "offset 0\n[text]\n{E}\u201Aja\u2018 \u2013 \u201Enein\u201C" +
                        std::string(with_unmendable ? " \u2122" : "") + "\n[end]\n");
    return src;
}

TEST(OneRule, EveryFaultOfTheThreeSourcesInOneRunAndOneForm) {
    const fs::path src = faulty_issue("one-rule-faults", true);
    Warnings warnings;
    const auto issue = read_issue_source(src, warnings);
    ASSERT_FALSE(issue.ok());
    const std::vector<std::string> faults = lines_of(issue.message());
    const std::regex form(
        R"(^.+\.txt:[0-9]+:[0-9]+: U\+[0-9A-F]{4} .+ has no place in the code page.*$)");
    int contents = 0, article = 0, closing = 0;
    for (const std::string& f : faults) {
        EXPECT_TRUE(std::regex_match(f, form)) << f;
        contents += f.find("contents.txt:") != std::string::npos;
        article += f.find("001.txt:") != std::string::npos;
        closing += f.find("closing.txt:") != std::string::npos;
    }
    // „ … – € in the contents; „ … × — ☃ in the article; ‚ ‘ – „ ™ in the closing screen.
    EXPECT_EQ(contents, 4);
    EXPECT_EQ(article, 5);
    EXPECT_EQ(closing, 5);
    const std::string all = issue.message();
    EXPECT_NE(all.find("contents.txt:21:4: U+201E \u201E has no place in the code page; the font "
                       "shows \" in its place (build --replace-characters puts it there)"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("closing.txt:3:4: U+201A"), std::string::npos) << all;
    EXPECT_NE(all.find("001.txt:3:1: U+2603 \u2603 has no place in the code page"),
              std::string::npos)
        << all;

    // Mended, only the characters without a stand-in are left.
    SourceOptions replace;
    replace.replace_characters = true;
    const auto mended = read_issue_source(src, warnings, replace);
    ASSERT_FALSE(mended.ok());
    EXPECT_EQ(lines_of(mended.message()).size(), 3u) << mended.message();
}

TEST(OneRule, ReplaceCharactersMendsAllThreeWithQuotesInPairs) {
    const fs::path src = faulty_issue("one-rule-mended", false);
    SourceOptions replace;
    replace.replace_characters = true;
    Warnings warnings;
    const auto issue = read_issue_source(src, warnings, replace);
    ASSERT_TRUE(issue.ok()) << issue.message();

    // The German pair „…“ becomes "...": the closing quote goes with the opening one.
    EXPECT_EQ(issue->contents.pages[0].rows[2].text, "\"Warum...\" - so");
    const auto& article = issue->items.at(1);
    EXPECT_EQ(std::string(article.begin(), article.end()),
              "Er sagte: \"Warum...\"\r\n3 x 4 - ok\r\n");
    EXPECT_EQ(screen_rows(issue->items.at(CLOSING_ITEM))[0].substr(0, 16), "'ja' - \"nein\"   ");
    int replaced_notes = 0;
    for (const std::string& w : warnings)
        replaced_notes += w.find("the font lacks replaced by what it shows") != std::string::npos;
    EXPECT_EQ(replaced_notes, 3);
}

TEST(OneRule, AnIssueWithoutClosingTxtGetsAClosingScreenOfItsOwn) {
    const fs::path dir = scratch_dir("own-closing");
    StarterOptions o;
    o.title = "Die Laterne";
    o.number = 3;
    ASSERT_TRUE(write_starter_issue(dir / "issue", o).ok());
    fs::remove(dir / "issue" / "closing.txt");
    Warnings warnings;
    const auto issue = read_issue_source(dir / "issue", warnings);
    ASSERT_TRUE(issue.ok()) << issue.message();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("a closing screen of its own: 'Die Laterne', 'Issue 3', 'Thank "
                               "you for reading'"),
              std::string::npos)
        << warnings[0];
    std::string screen;
    for (const std::string& row : screen_rows(issue->items.at(CLOSING_ITEM))) screen += row + "\n";
    for (const char* text : {"Die Laterne", "Issue 3", "Thank you for reading"})
        EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    // Never the sample crew's credits.
    EXPECT_EQ(screen.find("KORVEX"), std::string::npos) << screen;
}

TEST(OneRule, TheBuildSaysWhereTheBarStarts) {
    // The sample's contents: row 7 of page 0 is its second article.
    const fs::path src = make_issue_source(scratch_dir("bar-start"));
    Warnings warnings;
    const auto issue = read_issue_source(src, warnings);
    ASSERT_TRUE(issue.ok()) << issue.message();
    EXPECT_EQ(issue->bar_start, "the bar starts on page 0, row 7: item 105, 'How to read this "
                                "magazine' (" +
                                    (src / "contents.txt").string() + ":28)");
    // The starter's three articles stand on rows 5-7: the bar starts on its last one.
    const fs::path starter = scratch_dir("bar-start-starter") / "issue";
    ASSERT_TRUE(write_starter_issue(starter).ok());
    const auto small = read_issue_source(starter, warnings);
    ASSERT_TRUE(small.ok()) << small.message();
    EXPECT_EQ(small->bar_start.substr(0, 52),
              "the bar starts on page 0, row 7: item 2, 'What comes");
}

} // namespace
} // namespace korvex::test
