// SPDX-License-Identifier: MIT
// The screen read back as text: menu pages and their bar against the stored
// pages, an article page, the cells that only a whole bar run tells apart,
// the strip's columns, and text mode's cells and colours.
#include "support/harness.h"

#include "display/font.h"
#include "host/ansi_screen.h"
#include "host/screen_text.h"
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace korvex::test {
namespace {

using host::CellKind;
using host::read_screen_text;
using host::ScreenText;

const host::Rgb WHITE{255, 255, 255};

// The screen text at every key wait of a run of the sample issue.
std::vector<ScreenText> shots_of(std::string_view script, std::vector<MenuState>* menus = nullptr) {
    std::vector<ScreenText> shots;
    Machine m(built_magazine_dir(), script);
    m.host.set_hook([&](EmulatedPc& pc, int) -> std::optional<KeyStroke> {
        shots.push_back(read_screen_text(pc.vga(), FONT));
        if (menus) menus->push_back(m.k.menu);
        return std::nullopt;
    });
    m.run();
    return shots;
}

TEST(ScreenText, MenuPagesReadAsTheirStoredRowsWithTheBarInReverse) {
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    // Wait 1 is the detail prompt; then page 0, the bar one row down, page 1.
    std::vector<MenuState> menus;
    const auto shots = shots_of("2 Down Right", &menus);
    ASSERT_EQ(shots.size(), 4u);
    for (int wait : {1, 2, 3}) {
        const ScreenText& s = shots[wait];
        const MenuState& menu = menus[wait];
        SCOPED_TRACE("key wait " + std::to_string(wait + 1));
        EXPECT_FALSE(s.text_mode);
        const std::uint8_t* page = &MENU_PAGES[menu.page_index * MENU_PAGE_BYTES];
        for (int row = 0; row < MENU_ROWS; ++row) {
            for (int col = 13; col <= 60; ++col) {
                const auto& cell = s.at(row, col);
                const std::uint8_t stored = page[row * MENU_ROW_BYTES + col - 13];
                ASSERT_EQ(cell.ch, host::screen_char(stored)) << row << "," << col;
                const bool on_bar = row == menu.cursor_row && col >= 14 && col <= 59;
                ASSERT_EQ(cell.kind, on_bar ? CellKind::Bar : CellKind::Text) << row << "," << col;
            }
            for (int col = 69; col < 80; ++col)
                EXPECT_EQ(s.at(row, col).kind, CellKind::Graphics) << row << "," << col;
        }
        for (int row = 21; row < 25; ++row)
            for (int col = 0; col < 80; ++col) ASSERT_EQ(s.at(row, col).kind, CellKind::Graphics);
        // The text stands in white (the fade has ended) on the background
        // colour, and the bar is the same colours in reverse.
        const auto& title = s.at(menu.cursor_row, 30);
        EXPECT_EQ(title.fg, WHITE);
        EXPECT_EQ(title.bg, (host::Rgb{101, 117, 138}));
        EXPECT_EQ(s.at(20, 13).fg, WHITE);
    }
    EXPECT_NE(menus[3].page_index, menus[2].page_index);
}

TEST(ScreenText, AnArticlePageReadsAsItsText) {
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    // Page 0's bar starts on its first article row (item 30).
    const auto shots = shots_of("2 Enter");
    ASSERT_EQ(shots.size(), 3u);
    std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/magazine/articles/030.txt");
    ASSERT_TRUE(in);
    std::string first_line;
    std::getline(in, first_line);
    ASSERT_FALSE(first_line.empty());
    const std::string text = shots[2].plain();
    EXPECT_EQ(text.substr(0, text.find('\n')),
              first_line.substr(0, first_line.find_last_not_of(' ') + 1));
    for (int col = 0; col < 80; ++col) EXPECT_NE(shots[2].at(0, col).kind, CellKind::Bar);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

// A graphics screen with the start palette's text colours: register 4
// white over the background colour 0.
struct Synthetic {
    VgaState vga;
    Synthetic() {
        vga.mode = 0x0E;
        vga.max_scan_line = 0;
        for (auto& p : vga.planes) p.assign(VgaState::PLANE_BYTES, 0);
        const std::uint8_t table[17] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0};
        std::memcpy(vga.palette.data(), table, 17);
        vga.dac[0] = {25, 29, 34};
        vga.dac[4] = {63, 63, 63};
    }
    void put(int plane, int row, int col, std::uint8_t code, bool invert = false) {
        for (int r = 0; r < 16; ++r) {
            const std::uint8_t b = FONT[code * 16 + r];
            vga.planes[plane][(row * 16 + r) * 80 + col] =
                invert ? static_cast<std::uint8_t>(~b) : b;
        }
    }
    void fill(int plane, int row, int col, std::uint8_t v) {
        for (int r = 0; r < 16; ++r) vga.planes[plane][(row * 16 + r) * 80 + col] = v;
    }
};

TEST(ScreenText, TheBarIsFoundAsAWholeRunOfInvertedCells) {
    Synthetic s;
    // Row 3: a bar over "A", the half blocks and blanks (an inverted blank
    // is the full block; the lower half inverted is the upper half).
    for (int col = 14; col <= 59; ++col) s.put(1, 3, col, ' ', true);
    s.put(1, 3, 20, 'A', true);
    s.put(1, 3, 21, 0xDC, true);
    // Row 5: plain text made of glyphs that invert into each other, and one
    // full run of them: still text, as no cell of it needs the inversion.
    for (int col = 14; col <= 59; ++col) s.put(1, 5, col, col % 2 ? 0xDC : 0xB0);
    s.put(1, 6, 14, 0xDB);
    s.put(1, 6, 15, 0xDF);
    const ScreenText t = read_screen_text(s.vga, FONT);
    const struct {
        int row, col;
        char32_t ch;
        CellKind kind;
    } cases[] = {
        {3, 20, U'A', CellKind::Bar},  {3, 21, U'▄', CellKind::Bar},
        {3, 30, U' ', CellKind::Bar},  {3, 13, U' ', CellKind::Text},
        {3, 60, U' ', CellKind::Text}, {5, 15, U'▄', CellKind::Text},
        {5, 14, U'░', CellKind::Text}, {6, 14, U'█', CellKind::Text},
        {6, 15, U'▀', CellKind::Text}, {22, 0, U' ', CellKind::Graphics},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.at(c.row, c.col).ch, c.ch) << c.row << "," << c.col;
        EXPECT_EQ(t.at(c.row, c.col).kind, c.kind) << c.row << "," << c.col;
    }
    // Reverse video: the colours are the text's, the terminal swaps them.
    EXPECT_EQ(t.at(3, 20).fg, WHITE);
    EXPECT_EQ(t.at(3, 20).bg, (host::Rgb{101, 117, 138}));
    EXPECT_EQ(t.row_text(3), std::string(20, ' ') + "A▄");

    // A bar on a blank row: every cell an inverted blank.
    Synthetic blank;
    for (int col = 14; col <= 59; ++col) blank.put(1, 9, col, ' ', true);
    const ScreenText b = read_screen_text(blank.vga, FONT);
    EXPECT_EQ(b.at(9, 30).kind, CellKind::Bar);
    EXPECT_EQ(b.row_text(9), "");
}

TEST(ScreenText, TheStripColumnsAreGraphicsWhileTheColumnStandsBehindThem) {
    Synthetic s;
    for (int col = 69; col < 80; ++col) s.put(1, 4, col, 'K');
    for (int col = 69; col < 80; ++col) s.fill(2, 4, col, 0xFF); // the column band, menu shown
    s.put(1, 7, 75, 'K');                                        // no band: an article's text
    const ScreenText t = read_screen_text(s.vga, FONT);
    EXPECT_EQ(t.at(4, 72).kind, CellKind::Graphics);
    EXPECT_EQ(t.at(4, 72).ch, U' ');
    EXPECT_EQ(t.at(7, 75).kind, CellKind::Text);
    EXPECT_EQ(t.at(7, 75).ch, U'K');
    // A cell that is no glyph reads as picture: its halves' colours.
    for (int r = 0; r < 16; ++r) s.vga.planes[1][(10 * 16 + r) * 80 + 5] = r < 8 ? 0xFF : 0x01;
    const ScreenText u = read_screen_text(s.vga, FONT);
    EXPECT_EQ(u.at(10, 5).kind, CellKind::Graphics);
    EXPECT_EQ(u.at(10, 5).fg, WHITE);
    EXPECT_EQ(u.at(10, 5).bg, (host::Rgb{101, 117, 138}));
}

TEST(ScreenText, TextModeGivesEachCellItsCharacterAndAttribute) {
    Synthetic s;
    s.vga.mode = 0x03;
    s.vga.text.assign(32768, 0);
    const std::uint8_t cells[][3] = {
        {0, 0x93, 0x1E}, {1, 0xA9, 0x07}, {2, 0xC4, 0xF0}, {3, 0xFF, 0x07}};
    for (const auto& c : cells) {
        s.vga.text[c[0] * 2] = c[1];
        s.vga.text[c[0] * 2 + 1] = c[2];
    }
    s.vga.palette[1] = 1;
    s.vga.dac[1] = {0, 0, 42};
    s.vga.dac[62] = {63, 63, 21}; // palette register 14 (yellow) shows DAC 3Eh
    s.vga.palette[14] = 62;
    s.vga.cursor_row = 24;
    s.vga.cursor_column = 3;
    const ScreenText t = read_screen_text(s.vga, FONT);
    EXPECT_TRUE(t.text_mode);
    EXPECT_EQ(t.row_text(0), "ő“─");
    EXPECT_EQ(t.at(0, 0).fg, (host::Rgb{255, 255, 85}));
    EXPECT_EQ(t.at(0, 0).bg, (host::Rgb{0, 0, 170}));
    EXPECT_TRUE(t.at(0, 2).blink);
    EXPECT_EQ(t.cursor_row, 24);
    EXPECT_EQ(t.cursor_column, 3);
    s.vga.cursor_row = 100;
    EXPECT_EQ(read_screen_text(s.vga, FONT).cursor_row, -1);
}

} // namespace
} // namespace korvex::test
