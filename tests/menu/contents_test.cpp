// SPDX-License-Identifier: MIT
// The contents file: parsing, the layout of the stored pages, and the
// check against the pages the reader is made for.
#include "formats/contents.h"
#include "formats/menu_table.h"
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace korvex {
namespace {

// Takes contents text through parse_contents, layout_menu and check_menu_layout, and compares the
// outcome with MENU_PAGES, the pages built into the reader. Each stage needs the result of the one
// before, and a failure comes back as a message with the file name and line. The good path uses
// the sample contents from the source tree; faults are made by editing that text or a tiny
// eight-page one. The layout tests read MENU_PAGES directly, so they describe what the first test
// requires the sample to produce.
std::string sample_contents() {
    std::ifstream f(std::string(KORVEX_SOURCE_DIR) + "/magazine/contents.txt", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Lines count from 1 and the first match decides, so the needle must not occur earlier in the text
// than the line that is meant.
int line_of(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Works on its own copy and changes the first match only.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The message of the first failure of parsing, laying out and checking.
std::string first_fault(const std::string& text, bool check = false) {
    // Stops at the first stage that fails. The last stage compares with the reader's own pages,
    // which a made-up contents does not match, so it runs only on request.
    auto c = parse_contents(text, "c.txt");
    if (!c) return c.message();
    auto layout = layout_menu(*c);
    if (!layout) return layout.message();
    if (check) return check_menu_layout(*layout, "c.txt").message();
    return "";
}

// A row is 48 display bytes followed by one byte for the item it opens; that 49th byte is left out
// here.
std::string row_text(const std::uint8_t* page, int row) {
    return std::string(page + row * MENU_ROW_BYTES, page + row * MENU_ROW_BYTES + 48);
}

std::string sides(char side, char fill = ' ') {
    return side + std::string(46, fill) + side;
}

TEST(SampleContents, LaysOutExactlyTheBuiltInPages) {
    const std::string text = sample_contents();
    auto c = parse_contents(text, "contents.txt");
    ASSERT_TRUE(c.ok()) << c.message();
    auto layout = layout_menu(*c);
    ASSERT_TRUE(layout.ok()) << layout.message();
    const Status s = check_menu_layout(*layout, "contents.txt");
    EXPECT_TRUE(s.ok()) << s.message();
    // Compares the bytes themselves, so the result does not rest on check_menu_layout alone.
    EXPECT_TRUE(std::equal(layout->bytes.begin(), layout->bytes.end(), MENU_PAGES.begin()));

    const auto rows = article_rows(*c);
    EXPECT_EQ(rows.size(), 114u);
    std::set<int> ids;
    for (const auto* r : rows) ids.insert(r->id);
    EXPECT_EQ(ids.size(), 113u); // item 133 stands on pages 4 and 6
    EXPECT_EQ(rows.front()->text, "Welcome aboard");
    EXPECT_EQ(rows.front()->line, line_of(text, "30  Welcome aboard"));
    const auto hungarian =
        std::find_if(rows.begin(), rows.end(), [](auto* r) { return r->id == 149; });
    EXPECT_EQ((*hungarian)->bytes[0], 0x8F); // Á
}

TEST(MenuLayout, PageZeroOpensItsBoxOnRowTwoAndHoldsTwoSections) {
    const std::uint8_t* p = MENU_PAGES.data();
    EXPECT_EQ(row_text(p, 0), std::string(48, ' '));
    EXPECT_EQ(row_text(p, 1), std::string(48, ' '));
    EXPECT_EQ(row_text(p, 2), "\xDA" + std::string(46, '\xC4') + "\xBF");
    EXPECT_EQ(row_text(p, 3).substr(0, 1), "\xB3");
    EXPECT_NE(row_text(p, 3).find("K O R V E X"), std::string::npos);
    const std::string separator = "\xC3" + std::string(46, '\xC4') + "\xB4";
    for (const int r : {4, 12, 14}) EXPECT_EQ(row_text(p, r), separator) << r;
    EXPECT_EQ(row_text(p, 5), sides('\xB3'));
    EXPECT_EQ(row_text(p, 13),
              "\xB3" + std::string(20, ' ') + "ESSAYS" + std::string(20, ' ') + "\xB3");
    // "Welcome aboard", 14 characters: 16 spaces to the left, 16 to the right.
    EXPECT_EQ(row_text(p, 6),
              "\xB3" + std::string(16, ' ') + "Welcome aboard" + std::string(16, ' ') + "\xB3");
    // An odd space goes to the right: "Who we are", 10 characters.
    EXPECT_EQ(row_text(p, 9),
              "\xB3" + std::string(18, ' ') + "Who we are" + std::string(18, ' ') + "\xB3");
    EXPECT_EQ(row_text(p, 19), sides('\x7C'));
    EXPECT_EQ(row_text(p, 20), sides('\x3A'));
    // Offset r * 49 + 48 is the item byte of row r; edges, headings, separators and blank rows
    // open nothing. The 21 rows fill offsets 0 to 1028, and the end mark comes right after them.
    for (const int r : {0, 1, 2, 3, 4, 5, 12, 13, 14, 19, 20})
        EXPECT_EQ(p[r * 49 + 48], NO_ITEM) << r;
    EXPECT_EQ(p[1029], PAGE_END);
}

// The sides fade over up to four rows below the last article, in the order 7Ch, 3Ah, F9h, FAh, and
// the bottom of the page cuts this short: page 0 has room for two such rows, page 3 for none.
TEST(MenuLayout, SidesThinOutAfterTheLastArticleThenRowsAreBlank) {
    const std::uint8_t* p6 = MENU_PAGES.data() + 6 * MENU_PAGE_BYTES; // last article on row 13
    EXPECT_EQ(row_text(p6, 0), "\xDA" + std::string(46, '\xC4') + "\xBF");
    EXPECT_EQ(row_text(p6, 13).front(), '\xB3');
    EXPECT_EQ(row_text(p6, 14), sides('\x7C'));
    EXPECT_EQ(row_text(p6, 15), sides('\x3A'));
    EXPECT_EQ(row_text(p6, 16), sides('\xF9'));
    EXPECT_EQ(row_text(p6, 17), sides('\xFA'));
    for (const int r : {18, 19, 20}) EXPECT_EQ(row_text(p6, r), std::string(48, ' ')) << r;
    const std::uint8_t* p3 = MENU_PAGES.data() + 3 * MENU_PAGE_BYTES; // articles to row 20
    EXPECT_EQ(row_text(p3, 20).front(), '\xB3');
    // Offset 1028 is 20 * 49 + 48, the item byte of the bottom row.
    EXPECT_EQ(p3[1028], 104);
    // No display byte of any page is the end mark.
    for (int page = 0; page < 8; ++page)
        for (int r = 0; r < 21; ++r)
            EXPECT_EQ(row_text(MENU_PAGES.data() + page * MENU_PAGE_BYTES, r).find('\xFF'),
                      std::string::npos);
}

// Eight one-article pages, with room to spoil one of them.
std::string small_contents(const std::string& page0_body = "heading H\n1 Title\n") {
    std::string s = "page 0 strip 0\n" + page0_body;
    for (int p = 1; p < 8; ++p) s += "page " + std::to_string(p) + " strip 8\nheading H\n2 T\n";
    return s;
}

TEST(ContentsFaults, NameTheLineAndTheFault) {
    std::string many;
    for (int i = 0; i < 19; ++i) many += "5 Row\n";
    // A column appears only where a single character is at fault: in '1 Café €' the euro sign is
    // the eighth character. A page without articles has no row to blame, so the line of the page
    // itself is named.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {small_contents("heading H\n1 " + std::string(45, 'x') + "\n"),
         "c.txt:3: title '" + std::string(45, 'x') + "' is 45 characters long; at most 44 fit"},
        {small_contents("heading " + std::string(47, 'h') + "\n1 T\n"),
         "c.txt:2: heading '" + std::string(47, 'h') + "' is 47 characters long; at most 46 fit"},
        {small_contents("heading H\n254 T\n"),
         "c.txt:3: item id 254 is out of range; a menu row opens items 0 to 253"},
        {small_contents("heading H\n7\n"), "c.txt:3: article 7 has no title"},
        {small_contents("heading H\n1 Café €\n"),
         "c.txt:3:8: U+20AC € has no place in the code page"},
        {small_contents("heading H\n1 a\u00A0b\n"),
         "c.txt:3:4: the no-break space (FFh, the page end mark) cannot stand in a menu title"},
        {small_contents("heading H\nblank x\n1 T\n"), "c.txt:3: 'blank' takes nothing after it"},
        {small_contents("heading H\nsubtitle T\n"),
         "c.txt:3: unknown statement 'subtitle' (expected page, heading, blank or an item id)"},
        {"heading H\n" + small_contents(), "c.txt:1: 'heading' before the first 'page'"},
        {replaced(small_contents(), "page 2 strip 8", "page 3 strip 8"),
         "c.txt:7: page 3 where page 2 comes next"},
        {replaced(small_contents(), "page 2 strip 8", "page 2 strip 12"),
         "c.txt:7: strip 12 is not a strip of the sheet (0, 8, 16, 24, 32, 40 or 48)"},
        {replaced(small_contents(), "page 2 strip 8", "page 2 stripe 8"),
         "c.txt:7: expected 'page N strip S'"},
        {small_contents() + "page 8 strip 0\n",
         "c.txt:25: page 8 is one too many; the menu has 8, 0 to 7"},
        {"# nothing but a comment\n",
         "c.txt:1: the contents has no page; a menu has 1 to 8, from 'page 0'"},
        {small_contents("1 T\nheading H\n"), "c.txt:2: page 0 must begin with a heading"},
        {small_contents("heading H\nblank\n"), "c.txt:1: page 0 has no article"},
        // Page 0: two empty rows, the edge, heading and separator, then 16
        // articles fill rows 5 to 20; the 17th has no row.
        {small_contents("heading H\n" + many), "c.txt:19: page 0 runs past its 21 rows"},
    };
    for (const auto& c : cases) EXPECT_EQ(first_fault(c.text), c.message) << c.text;
}

TEST(ContentsFaults, CommentsBlankLinesAndHashesInTextsAreKept) {
    auto c = parse_contents("# a comment\n\n  # indented comment\r\n" +
                                small_contents("heading A #1\t \n1\t  Two  words  \n"),
                            "c.txt");
    ASSERT_TRUE(c.ok()) << c.message();
    EXPECT_EQ(c->pages[0].rows[0].text, "A #1");
    EXPECT_EQ(c->pages[0].rows[1].text, "Two  words");
    EXPECT_EQ(c->pages[0].rows[1].line, 6);
}

TEST(ContentsFaults, TheGeneratorRefusesPagesThatAreNotTheReadersOwn) {
    const std::string text = sample_contents();
    // Two articles swapped: the first row that differs names its line.
    const std::string swapped = replaced(replaced(text, "152 Seven floppies", "@@"),
                                         "108 A room with one bit plane", "152 Seven floppies");
    // The swap goes through the placeholder @@ because replaced takes the first match: once the
    // 108 row has become a second 152 row, the two could not be told apart by their text.
    const std::string both = replaced(swapped, "@@", "108 A room with one bit plane");
    EXPECT_EQ(first_fault(both, true),
              "c.txt:" + std::to_string(line_of(both, "108 A room")) +
                  ": page 2, row 4 opens item 108 where the reader's menu has item 152");
    // A blank row in place of an article.
    const std::string blank = replaced(text, "124 Error 0Ah 0Dh", "blank");
    // The needle is gone from the changed text, but one line took the place of one line, so its
    // number in the unchanged text still holds.
    EXPECT_EQ(first_fault(blank, true),
              "c.txt:" + std::to_string(line_of(text, "124 Error 0Ah 0Dh")) +
                  ": page 6, row 6 opens no item where the reader's menu has item 124");
    // A page's strip.
    const std::string strip = replaced(text, "page 6 strip 16", "page 6 strip 8");
    // This needle ends before the strip number, so it matches the changed line too.
    EXPECT_EQ(first_fault(strip, true),
              "c.txt:" + std::to_string(line_of(strip, "page 6 strip")) +
                  ": page 6 has strip 8 where the reader's menu has strip 16");
}

} // namespace
} // namespace korvex
