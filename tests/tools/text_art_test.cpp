// SPDX-License-Identifier: MIT
// Text art in: ANSI and code page 437 screens through korvex-pack import's
// path (read, written as a screen source, parsed, encoded, drawn) against
// the screen their bytes describe, pixel for pixel; and code page 437
// sources read by the build's one rule.
#include "issue_source.h"

#include "authoring/issue.h"
#include "authoring/screen_image.h"
#include "display/font.h"
#include "formats/screen_source.h"
#include "formats/text_art.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::test {
namespace {

// A cell the fixture expects: row, column, code-page byte, attribute.
struct Cell {
    int row, column;
    std::uint8_t ch, attribute;
};

// The screen the cells make on a freshly set text mode, drawn directly.
RgbaImage expected_screen(const std::vector<Cell>& cells) {
    VgaState vga;
    vga.cursor_row = 100;
    vga.cursor_column = 100;
    for (const Cell& c : cells) {
        const std::size_t at = static_cast<std::size_t>(c.row) * 160 + 2 * c.column;
        vga.text[at] = c.ch;
        vga.text[at + 1] = c.attribute;
    }
    RgbaImage image;
    render_screen(vga, FONT, 0, image);
    return image;
}

// A run of cells along a row, one attribute.
std::vector<Cell> run(int row, int column, std::string_view chars, std::uint8_t attribute) {
    std::vector<Cell> out;
    for (const char c : chars)
        out.push_back({row, column++, static_cast<std::uint8_t>(c), attribute});
    return out;
}

std::vector<Cell> operator+(std::vector<Cell> a, const std::vector<Cell>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A SAUCE record for a character file of `width` columns, after the
// end-of-file byte and a comment block of one line.
std::string sauce(const std::string& title, int width) {
    std::string comment = "COMNT" + std::string(64, ' ');
    std::string record = "SAUCE00";
    record += title + std::string(35 - title.size(), ' ');
    record += "Author" + std::string(14, ' ');
    record += "Group" + std::string(15, ' ');
    record += "20261231";
    record += std::string(4, '\0'); // file size
    record += '\x01';               // character file
    record += '\x01';               // ANSI
    record += static_cast<char>(width & 0xFF);
    record += static_cast<char>(width >> 8);
    record += std::string(6, '\0'); // TInfo2-4
    record += '\x01';               // one comment line
    record.resize(128, '\0');
    return "\x1A" + comment + record;
}

struct ArtCase {
    const char* name;
    std::string bytes;
    std::vector<Cell> cells;
    bool has_sauce = false;
};

std::string sixteen_colours() {
    std::string s;
    for (int bright = 0; bright < 2; ++bright)
        for (int c = 0; c < 8; ++c)
            s += "\x1B[" + std::string(bright ? "1;" : "0;") + std::to_string(30 + c) + "mX";
    return s;
}

std::vector<Cell> sixteen_colour_cells() {
    // ANSI's order (black, red, green, yellow, blue, magenta, cyan, white)
    // in the VGA's colours, dim then bright.
    const std::uint8_t vga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    std::vector<Cell> out;
    for (int i = 0; i < 16; ++i) out.push_back({0, i, 'X', vga[i]});
    return out;
}

const ArtCase ART_CASES[] = {
    {"box_drawing", "\xC9\xCD\xCD\xBB\r\n\xBA\xB3\xB3\xBA\r\n\xC8\xCD\xCD\xBC\r\n",
     run(0, 0, "\xC9\xCD\xCD\xBB", 0x07) + run(1, 0, "\xBA\xB3\xB3\xBA", 0x07) +
         run(2, 0, "\xC8\xCD\xCD\xBC", 0x07)},
    {"shading_on_backgrounds", "\x1B[44;37m\xB0\xB1\xB2\xDB\x1B[0m  \x1B[41m  \x1B[0m",
     run(0, 0, "\xB0\xB1\xB2\xDB", 0x17) + run(0, 6, "  ", 0x40)},
    {"all_sixteen_colours", sixteen_colours(), sixteen_colour_cells()},
    {"blink", "\x1B[5;33mB\x1B[25ms", run(0, 0, "B", 0x86) + run(0, 1, "s", 0x06)},
    {"with_sauce", "\x1B[1;35mHi\r\n" + sauce("A title", 80), run(0, 0, "Hi", 0x0D), true},
    {"without_sauce", "\x1B[1;35mHi\r\n", run(0, 0, "Hi", 0x0D)},
    {"line_longer_than_80", std::string(85, 'A') + "\r\nB",
     run(0, 0, std::string(80, 'A'), 0x07) + run(1, 0, std::string(5, 'A'), 0x07) +
         run(2, 0, "B", 0x07)},
    {"cursor_moves", "ab\x1B[3Cc\x1B[3;5Hd\x1B[Ae\x1B[2De",
     run(0, 0, "ab", 0x07) + run(0, 5, "c", 0x07) + run(2, 4, "d", 0x07) + run(1, 5, "e", 0x07) +
         run(1, 4, "e", 0x07)},
    {"plain_text_with_tabs_and_lf", "a\tb\nc",
     run(0, 0, "a", 0x07) + run(0, 8, "b", 0x07) + run(1, 0, "c", 0x07)},
};

class TextArtIn : public testing::TestWithParam<ArtCase> {};

TEST_P(TextArtIn, GivesTheScreenItsBytesDescribe) {
    const ArtCase& c = GetParam();
    const auto art = read_text_art(c.bytes, "art.ans");
    ASSERT_TRUE(art.ok()) << art.message();
    EXPECT_EQ(art->sauce.has_value(), c.has_sauce);
    const std::string source = text_art_source(*art, "art.ans");
    const auto parsed = screen::parse_screen_source(source, "closing.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.message() << "\n" << source;
    const auto stream = screen::encode_screen(*parsed, "closing.txt");
    ASSERT_TRUE(stream.ok()) << stream.message();
    const RgbaImage got = crunched_screen_image(*stream, 0);
    const RgbaImage want = expected_screen(c.cells);
    EXPECT_TRUE(got.pixels == want.pixels) << source;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TextArtIn, testing::ValuesIn(ART_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TextArtIn, ReadsTheSauceRecordAndRefusesArtPastTheScreen) {
    const auto art = read_text_art("x" + sauce("Lantern", 80), "a.ans");
    ASSERT_TRUE(art.ok()) << art.message();
    EXPECT_EQ(art->sauce->title, "Lantern");
    EXPECT_EQ(art->sauce->author, "Author");
    EXPECT_NE(text_art_source(*art, "a.ans").find("(SAUCE: \"Lantern\" by Author, Group)"),
              std::string::npos);

    std::string tall;
    for (int i = 0; i < 26; ++i) tall += "row\r\n";
    const auto past = read_text_art(tall, "tall.asc");
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.message().substr(0, 12), "tall.asc:26:");
}

// The [text] form by hand: colour runs, a doubled brace, an ANSI code.
TEST(TextArtIn, ColourRunsAndAnsiCodesInTheClosingSource) {
    const std::string source = "offset 0\n[text]\n{E}Hi {{x} {1F}on blue\x1B[0;31m red\n[end]\n";
    const auto parsed = screen::parse_screen_source(source, "c.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    const auto stream = screen::encode_screen(*parsed, "c.txt");
    ASSERT_TRUE(stream.ok()) << stream.message();
    EXPECT_TRUE(crunched_screen_image(*stream, 0).pixels ==
                expected_screen(run(0, 0, "Hi", 0x0E) + run(0, 3, "{x}", 0x0E) +
                                run(0, 7, "on blue", 0x1F) + run(0, 15, "red", 0x04))
                    .pixels);

    const auto bad = screen::parse_screen_source("offset 0\n[text]\nab{G}\n[end]\n", "c.txt");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "c.txt:3: column 3: a colour run is {F} or {BF} in hex digits ({{ "
                             "for a '{')");
}

TEST(CodePageSources, AreRecognisedOrDeclaredAndKeepTheirBytes) {
    // "été ░▒" in code page 437: not UTF-8, every byte a character.
    const std::string cp437 = "\x82t\x82 \xB0\xB1\r\n";
    Warnings warnings;
    auto found = convert_article(cp437, "a.nfo", warnings);
    ASSERT_TRUE(found.ok()) << found.message();
    EXPECT_EQ(std::string(found->begin(), found->end()), cp437);

    // Plain ASCII is both; declared, it reads the same.
    SourceOptions declared;
    declared.encoding = SourceEncoding::Cp437;
    auto ascii = convert_article("box \xDA\xC4\xBF\n", "b.asc", warnings, declared);
    ASSERT_TRUE(ascii.ok()) << ascii.message();
    EXPECT_EQ(std::string(ascii->begin(), ascii->end()), "box \xDA\xC4\xBF\r\n");

    // Declared UTF-8, the same bytes are a fault with the way out.
    declared.encoding = SourceEncoding::Utf8;
    auto refused = convert_article(cp437, "a.nfo", warnings, declared);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(
        refused.message().substr(0, refused.message().find('\n')),
        "a.nfo:1:1: the text is not UTF-8 (build --encoding cp437 reads it as code page 437)");

    // A byte no character has (07h) is neither.
    auto neither = convert_article("a\x07\x82\n", "c.txt", warnings);
    ASSERT_FALSE(neither.ok());
    EXPECT_EQ(neither.message().substr(0, neither.message().find('\n')),
              "c.txt:1:3: the text is not UTF-8 (nor code page 437 text, which "
              "holds no byte 00h, 06h, 07h or 7Fh and shows more than blanks)");
}

} // namespace
} // namespace korvex::test
