// SPDX-License-Identifier: MIT
// Articles from UTF-8 source to the reader's bytes.
#include "authoring/issue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters one for one with no conversion, so expected text must already be in the
// code page. A literal passed here ends at its first zero byte.
Bytes bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// One conversion: UTF-8 source in, code page bytes out. The name becomes part of the test's name,
// so it must be unique and use only letters, digits and underscores.
struct ConvertCase {
    const char* name;
    std::string in;
    Bytes out;
};

class ConvertArticle : public testing::TestWithParam<ConvertCase> {};

// Each case must convert without a warning as well as give the right bytes, so a line too wide for
// the screen does not belong in this table.
TEST_P(ConvertArticle, GivesTheReadersBytes) {
    Warnings warnings;
    auto out = convert_article(GetParam().in, "a.txt", warnings);
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(*out, GetParam().out);
    EXPECT_TRUE(warnings.empty());
}

// Line ends come out as CR LF whichever form the source uses, but a missing last one is not added:
// "ab\ncd" ends in "cd". In the code page case letters of two UTF-8 bytes and box characters of
// three each become a single byte, such as 0x93 for ő and 0xDA for ┌.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertArticle,
    testing::Values(ConvertCase{"lf", "ab\ncd\n", bytes("ab\r\ncd\r\n")},
                    ConvertCase{"crlf", "ab\r\ncd\r\n", bytes("ab\r\ncd\r\n")},
                    ConvertCase{"mixed", "ab\r\ncd\nef\n", bytes("ab\r\ncd\r\nef\r\n")},
                    ConvertCase{"no_final_line_end", "ab\ncd", bytes("ab\r\ncd")},
                    ConvertCase{"blank_lines_kept", "\n\nx\n\n", bytes("\r\n\r\nx\r\n\r\n")},
                    ConvertCase{"byte_order_mark_dropped", "\xEF\xBB\xBFhi\n", bytes("hi\r\n")},
                    ConvertCase{"tab_kept", "a\tb\n", bytes("a\tb\r\n")},
                    // The font's redrawn Hungarian letters and the box-drawing block.
                    ConvertCase{"code_page",
                                "ő ű Ő Ű á ┌─┐\n",
                                {0x93, ' ', 0x96, ' ', 0xA7, ' ', 0x98, ' ', 0xA0, ' ', 0xDA, 0xC4,
                                 0xBF, '\r', '\n'}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The column counts characters from 1, not bytes: after "ab" the quote mark is column 3, although
// it takes three bytes itself.
TEST(ConvertArticle, NamesLineAndColumnOfAnUnmappableCharacter) {
    Warnings warnings;
    auto out = convert_article("first\nab\xE2\x80\x99s ok\n", "art/017.txt", warnings);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.message(), "art/017.txt:2:3: U+2019 ’ has no place in the code page; the font "
                             "shows ' in its place (build --replace-characters puts it there)");
}

TEST(ConvertArticle, ReportsEveryCharacterFaultAtOnceAndCanReplaceWhatTheFontStandsInFor) {
    const std::string text = "\u201EQuoted\u201D \u2013 it\u2019s\u2026\n"
                             "euro \u20AC, and a\rb\n";
    Warnings warnings;
    auto out = convert_article(text, "q.txt", warnings);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.message(),
              "q.txt:1:1: U+201E „ has no place in the code page; the font shows \" in its place "
              "(build --replace-characters puts it there)\n"
              "q.txt:1:10: U+2013 – has no place in the code page; the font shows - in its place "
              "(build --replace-characters puts it there)\n"
              "q.txt:1:14: U+2019 ’ has no place in the code page; the font shows ' in its place "
              "(build --replace-characters puts it there)\n"
              "q.txt:1:16: U+2026 … has no place in the code page; the font shows ... in its "
              "place (build --replace-characters puts it there)\n"
              "q.txt:2:6: U+20AC € has no place in the code page\n"
              "q.txt:2:14: a carriage return that does not end a line (line ends are LF or CR LF)");

    // Replaced, only the euro sign and the carriage return are left.
    auto fixed = convert_article("\u201EQuoted\u201D \u2014 it\u2019s\u2026\n", "q.txt", warnings,
                                 SourceOptions{true});
    ASSERT_TRUE(fixed.ok()) << fixed.message();
    // The closing quote keeps its own byte, 0xAA, while the opening one becomes a plain quote
    // mark. One character may grow into several, as the ellipsis does into three dots.
    EXPECT_EQ(std::string(fixed->begin(), fixed->end()), "\"Quoted\xAA - it's...\r\n");
    // The four are the opening quote, the dash, the apostrophe and the ellipsis; the closing quote
    // is not counted. The list was also passed to the failed call above, so only its last entry is
    // checked.
    EXPECT_EQ(warnings.back(), "q.txt: warning: 4 characters the font lacks replaced by what it "
                               "shows in their place");
}

TEST(ConvertArticle, ComposesDecomposedLettersFirst) {
    // e and a combining acute accent; o and a combining double acute.
    Warnings warnings;
    auto out = convert_article("Cafe\u0301 o\u030B\n", "nfc.txt", warnings);
    ASSERT_TRUE(out.ok()) << out.message();
    // Each letter and its accent, two code points in the source, end as one byte. The 0x93 is the
    // same byte that the ready-made ő gives in the code page case.
    EXPECT_EQ(*out, (std::vector<std::uint8_t>{'C', 'a', 'f', 0x82, ' ', 0x93, '\r', '\n'}));
}

TEST(ConvertArticle, RefusesACarriageReturnThatEndsNoLine) {
    for (const char* text : {"ok\nab\rcd\n", "ok\nab\r"}) {
        Warnings warnings;
        auto out = convert_article(text, "x.txt", warnings);
        ASSERT_FALSE(out.ok()) << text;
        EXPECT_TRUE(out.message().starts_with("x.txt:2:3: a carriage return")) << out.message();
    }
}

TEST(ConvertArticle, WarnsAboutLinesTheScreenCannotHold) {
    // Widths as the reader counts them: a tab takes five columns.
    const std::string fits(79, 'a'), fills(80, 'b'), wide(85, 'c'),
        tabbed = std::string(76, 'd') + "\t";
    Warnings warnings;
    auto out = convert_article(fits + "\n" + fills + "\n" + wide + "\n" + tabbed + "\n", "w.txt",
                               warnings);
    ASSERT_TRUE(out.ok()) << out.message();
    // Four lines give three warnings, since the line of 79 columns gets none. Lines too wide are
    // still converted: they warn and do not fail.
    ASSERT_EQ(warnings.size(), 3u);
    // The first 27 characters are compared from position 0, which pins the file name and line
    // number to the start of the message.
    EXPECT_EQ(warnings[0].substr(0, 27), "w.txt:2: warning: the line ");
    EXPECT_NE(warnings[0].find("fills all 80 columns"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("w.txt:3: warning: the line is 85 columns wide"), std::string::npos)
        << warnings[1];
    // Line 2 took two rows, so line 3 starts on row 4 and moves every row after it down.
    EXPECT_NE(warnings[0].find("at the start of the next row, page 1, row 3, and every row after "
                               "it moves down 1"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("it takes 2 rows from page 1, row 4, and every row after it moves "
                               "down 1 (from page 1, row 5)"),
              std::string::npos)
        << warnings[1];
    EXPECT_NE(warnings[2].find("w.txt:4: warning: the line is 81 columns wide"), std::string::npos)
        << warnings[2];
}

TEST(ConvertArticle, RefusesAnEmptyArticleAsVerifyDoes) {
    // No text is an error, not a result of zero bytes. The build's empty article case expects the
    // same words after the file's path.
    Warnings warnings;
    auto out = convert_article("", "e.txt", warnings);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.message(), "e.txt: the article is empty; the reader would show a blank page");
}

TEST(ConvertArticle, RefusesAnArticleTheReaderCannotHold) {
    Warnings warnings;
    // 65,535 bytes after conversion is the most: 13,107 lines of "abc" and CR LF.
    std::string text;
    // Each line is 4 bytes in the source and 5 once converted, and 13,107 * 5 = 65,535. The source
    // itself is only 52,428 bytes, so a limit applied before conversion would not be met here.
    for (int i = 0; i < 13'107; ++i) text += "abc\n";
    auto largest = convert_article(text, "big.txt", warnings);
    ASSERT_TRUE(largest.ok()) << largest.message();
    EXPECT_EQ(largest->size(), 65'535u);

    // One more byte: the line ends grow the text past the limit.
    auto over = convert_article(text + "x", "big.txt", warnings);
    // The last x has no line end and adds exactly one byte, which makes 65,536.
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.message(),
              "big.txt: the article is 65536 bytes in the code page; the reader takes at most "
              "65,535");
}

} // namespace
} // namespace korvex
