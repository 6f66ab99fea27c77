// SPDX-License-Identifier: MIT
// The menu driven headless by key scripts: the bar, the markers, page
// turns, the strip of each page and the order in which a page is shown.
#include "issue_fixture.h"

#include "formats/menu_table.h"
#include "menu/menu.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// The menu as it stands at one key wait.
struct MenuShot {
    int page = 0, cursor = 0;
    std::string markers; // page_back, page_forward, row_up, row_down: S shown, B blank, - other
    std::vector<int> bar_rows;
    bool text_ok = false;  // plane 1 shows the page's 21 rows at columns 13-60
    bool strip_ok = false; // the page's strip rests on rows 22-321
};

// Whether text row r of plane 1 shows the page's row, inverted or not,
// between the sides (display bytes 1-46 at columns 14-59).
bool row_shows(const VgaState& vga, const std::uint8_t* page, int r, bool inverted) {
    for (int y = 0; y < 16; ++y)
        for (int i = 1; i <= 46; ++i) {
            std::uint8_t want = FONT[16 * page[r * 49 + i] + y];
            if (inverted) want = static_cast<std::uint8_t>(~want);
            if (vga.plane_byte(1, 16 * r + y, 13 + i) != want) return false;
        }
    return true;
}

MenuShot shoot(const Machine& m, const Bytes& sheet) {
    MenuShot s;
    const auto& vga = m.vga();
    s.page = m.k.menu.page_index;
    s.cursor = m.k.menu.cursor_row;
    for (int mk = 0; mk < 4; ++mk) {
        bool shown = true, blank = true;
        for (int row = 0; row < 23; ++row)
            for (int j = 0; j < 3; ++j) {
                const std::uint8_t b = vga.plane_byte(0, 360 + row, 27 + 3 * mk + j);
                shown =
                    shown && b == static_cast<std::uint8_t>(~sheet[(377 + row) * 80 + 3 * mk + j]);
                blank = blank && b == 0xFF;
            }
        s.markers += shown ? 'S' : blank ? 'B' : '-';
    }
    const std::uint8_t* page = MENU_PAGES.data() + s.page * MENU_PAGE_BYTES;
    s.text_ok = true;
    for (int r = 0; r < 21; ++r) {
        if (row_shows(vga, page, r, true))
            s.bar_rows.push_back(r);
        else if (!row_shows(vga, page, r, false))
            s.text_ok = false;
        for (const int side : {13, 60})
            for (int y = 0; y < 16; ++y)
                if (vga.plane_byte(1, 16 * r + y, side) != FONT[16 * page[r * 49 + side - 13] + y])
                    s.text_ok = false;
    }
    const int strip = expected_menu_pages()[s.page].strip_offset;
    s.strip_ok = true;
    for (int row = 0; row < 300; ++row)
        for (int c = 0; c < 8; ++c)
            if (vga.plane_byte(1, 22 + row, 70 + c) != sheet[row * 80 + strip + c])
                s.strip_ok = false;
    return s;
}

// Runs the reader with the script and takes a shot at every menu key wait
// (the first wait, the detail prompt, is left out).
struct MenuRun {
    Machine m;
    Bytes sheet = test_sheet();
    std::vector<MenuShot> shots;
    RunOutcome outcome;

    explicit MenuRun(std::string_view script, bool trace = false) : m(script) {
        Issue issue;
        for (const int id : {105, 169, 30, 136})
            issue.items[static_cast<std::uint16_t>(id)] =
                text_bytes("Article " + std::to_string(id) + "\r\n");
        issue.install(m);
        m.pc.trace().enabled = trace;
        m.host.set_hook([this](EmulatedPc&, int wait) -> std::optional<KeyStroke> {
            if (wait > 1 && !in_article()) shots.push_back(shoot(m, sheet));
            return std::nullopt;
        });
        outcome = m.run();
    }
    bool in_article() const { return m.vga().plane_byte(1, 0, 13) != FONT[16 * 0x20]; }
    const MenuShot& last() const { return shots.back(); }
};

TEST(Menu, StartsOnPageZeroWithTheBarOnRowSeven) {
    MenuRun run("2");
    ASSERT_EQ(run.shots.size(), 1u);
    const MenuShot& s = run.last();
    EXPECT_EQ(s.page, 0);
    EXPECT_EQ(s.cursor, 7);
    EXPECT_EQ(s.bar_rows, std::vector<int>{7});
    EXPECT_TRUE(s.text_ok);
    EXPECT_TRUE(s.strip_ok);
    EXPECT_EQ(s.markers.substr(1), "SSS"); // page_back still shows the backdrop
    EXPECT_NE(s.markers[0], 'S');
    EXPECT_EQ(run.m.k.menu.last_drawn_row, 20);
    EXPECT_EQ(run.m.k.strip.strip_top, 22);
}

TEST(Menu, KeysMoveTheBarAndTheMarkersFollow) {
    const struct {
        const char* keys;
        int page, cursor;
        const char* markers; // '?' where the backdrop shows
    } cases[] = {
        {"2 Up", 0, 6, "?SBS"},
        {"2 Up Up", 0, 6, "?SBS"}, // Up on first_row does nothing
        {"2 Up Down", 0, 7, "?SSS"},
        {"2 Down*11", 0, 18, "?SSB"},
        {"2 Down*12", 0, 18, "?SSB"}, // Down on last_row does nothing
        {"2 Down*11 Up", 0, 17, "?SSS"},
        {"2 Right", 1, 7, "SSSS"},
        {"2 Right*7", 7, 7, "SBSS"},
        {"2 Right*8", 7, 7, "SBSS"}, // Right on page 7 does nothing
        {"2 Right Left", 0, 7, "BSSS"},
        {"2 Left", 0, 7, "?SSS"},                   // Left on page 0 does nothing
        {"2 Right Up*3 Left", 0, 6, "BSBS"},        // row 4 of page 1 clamps to row 6
        {"2 Right*3 Down*11 Right", 4, 16, "SSSB"}, // row 18 of page 3 clamps to 16
        {"2 Right*4 Down*3 Right", 5, 10, "SSSS"},
        {"2 Right*6 Down*9 Right", 7, 13, "SBSS"},
        // The keypad with NumLock on: scan codes of the arrows, digits as characters.
        {"2 KP2 KP2", 0, 9, "?SSS"},
        {"2 KP8", 0, 6, "?SBS"},
        {"2 KP6 KP6 KP4", 1, 7, "SSSS"},
        // Arrows by scan code whatever the character.
        {"2 key:50:41 key:48:0D key:50:1B", 0, 8, "?SSS"},
    };
    for (const auto& c : cases) {
        MenuRun run(c.keys);
        const MenuShot& s = run.last();
        EXPECT_EQ(s.page, c.page) << c.keys;
        EXPECT_EQ(s.cursor, c.cursor) << c.keys;
        EXPECT_EQ(s.bar_rows, std::vector<int>{c.cursor}) << c.keys;
        std::string markers = s.markers;
        if (c.markers[0] == '?') markers[0] = '?';
        EXPECT_EQ(markers, c.markers) << c.keys;
        EXPECT_TRUE(s.text_ok) << c.keys;
        EXPECT_TRUE(s.strip_ok) << c.keys;
    }
}

TEST(Menu, RefusedKeysDoNothingAtAll) {
    for (const char* keys :
         {"2 Right*7 Right", "2 Left", "2 Up Up", "2 Down*11 Down", "2 a PageDown Space F1"}) {
        MenuRun run(keys, true);
        // The refused key was the last one read: nothing followed it.
        const auto& ev = run.m.pc.trace().events;
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev.back().service, Service::ReadKey) << keys;
    }
}

TEST(Menu, PageZeroRowsOfSeparatorsTakeTheBarAndOpenNothing) {
    MenuRun run("2 Down*5 Enter key:1C:00 Down Down Down", true);
    // Rows 12, 13, 14 in turn, then 15; Enter there opens nothing.
    std::vector<int> cursors;
    for (const auto& s : run.shots) cursors.push_back(s.cursor);
    EXPECT_EQ(cursors, (std::vector<int>{7, 8, 9, 10, 11, 12, 12, 12, 13, 14, 15}));
    EXPECT_EQ(run.m.k.menu.current_id, NO_ITEM);
    EXPECT_TRUE(run.m.events(Service::DosOpen).size() == 2u) << "only the backdrop and the sheet";
    EXPECT_EQ(run.last().bar_rows, std::vector<int>{15});
}

TEST(Menu, EveryPageShowsItsOwnStripAndPagesFourAndFiveShareOne) {
    MenuRun run("2 Right*7 Left*7");
    ASSERT_EQ(run.shots.size(), 15u);
    for (const auto& s : run.shots) {
        EXPECT_TRUE(s.strip_ok) << s.page;
        EXPECT_TRUE(s.text_ok) << s.page;
    }
    // From page 4 to page 5 the same strip slides out and in again.
    MenuRun turn("2 Right*4 Right", true);
    const auto& ev = turn.m.pc.trace().events;
    int reads = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i < ev.size(); ++i)
        if (ev[i].service == Service::ReadKey && ++reads == 5) from = i;
    ASSERT_GT(from, 0u);
    int strip_rows = 0;
    for (std::size_t i = from; i < ev.size(); ++i)
        if (ev[i].service == Service::VramBlock && ev[i].b == 8) ++strip_rows;
    EXPECT_GT(strip_rows, 2 * 3000);
    EXPECT_EQ(turn.last().page, 5);
    EXPECT_TRUE(turn.last().strip_ok);
}

TEST(Menu, APageIsShownInItsFixedOrder) {
    MenuRun run("2 Right", true);
    const auto& ev = run.m.pc.trace().events;
    std::size_t i = 0;
    int reads = 0;
    for (; i < ev.size(); ++i)
        if (ev[i].service == Service::ReadKey && ++reads == 1) break;
    const auto next = [&](auto pred) {
        for (; i < ev.size(); ++i)
            if (pred(ev[i])) return static_cast<long>(i);
        return -1L;
    };
    // Leaving page 0: the strip slides out, the column clears, the text fades.
    EXPECT_GE(next([](auto& e) { return e.service == Service::VramBlock && e.b == 10; }), 0);
    EXPECT_GE(next([](auto& e) { return e.service == Service::VramFill && e.b == 11 && e.c == 0; }),
              0);
    EXPECT_GE(next([](auto& e) { return e.service == Service::SetDacRegister; }), 0);
    // Showing page 1: plane 1 wiped, column built, strip in, the rows, the bar, the fade.
    EXPECT_GE(next([](auto& e) { return e.service == Service::VramBlock && e.b == 27120; }), 0);
    EXPECT_GE(
        next([](auto& e) { return e.service == Service::VramFill && e.b == 11 && e.c == 0xFF; }),
        0);
    EXPECT_GE(next([](auto& e) { return e.service == Service::VramBlock && e.b == 8; }), 0);
    EXPECT_GE(next([](auto& e) { return e.service == Service::VramBlock && e.b == 70; }), 0);
    EXPECT_GE(next([](auto& e) { return e.service == Service::VramBlock && e.b == 46; }), 0);
    EXPECT_GE(next([](auto& e) { return e.service == Service::SetDacRegister; }), 0);
}

TEST(Menu, AfterAnArticleTheSamePageAndRowAreShownAgain) {
    // Page 1, row 9: item 169. Enter by character code whatever the scan code.
    MenuRun run("2 Right Down Down key:00:0D Esc");
    ASSERT_GE(run.shots.size(), 2u);
    const MenuShot& s = run.last();
    EXPECT_EQ(run.m.k.menu.current_id, 169);
    EXPECT_EQ(s.page, 1);
    EXPECT_EQ(s.cursor, 9);
    EXPECT_EQ(s.bar_rows, std::vector<int>{9});
    EXPECT_TRUE(s.text_ok);
    EXPECT_TRUE(s.strip_ok);
    EXPECT_EQ(s.markers, "SSSS");
    EXPECT_TRUE(run.m.k.faults.empty()) << run.m.k.faults.front();
}

TEST(Menu, EscByCharacterCodeLeavesTheProgram) {
    MenuRun run("2 key:39:1B");
    EXPECT_EQ(run.outcome.reason, EndReason::Exit);
    EXPECT_EQ(run.outcome.code, 0);
    EXPECT_EQ(run.m.k.strip.strip_top, -300);
}

} // namespace
} // namespace korvex::test
