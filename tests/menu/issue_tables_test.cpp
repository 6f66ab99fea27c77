// SPDX-License-Identifier: MIT
// The issue's own menu pages and closing screen (items 254 and 255): shown in
// place of the built-in ones, with fewer than eight pages; a damaged item
// gives one fault line and the built-in table.
#include "issue_fixture.h"

#include "authoring/archive_file.h"

#include "formats/contents.h"
#include "formats/screen_source.h"
#include "menu/menu.h"
#include "textmode/screens.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// Two pages: three articles on page 0, two on page 1.
const char* const TWO_PAGES = "page 0 strip 16\n"
                              "heading Our own issue\n"
                              "3 First things\n"
                              "blank\n"
                              "4 Second thoughts\n"
                              "9 Third time\n"
                              "page 1 strip 40\n"
                              "heading More\n"
                              "12 Fourth wall\n"
                              "13 Fifth gear\n";

// Keeps the first 2 * MENU_PAGE_BYTES bytes of the layout, 2072 with pages of 1036. The reader
// takes the number of pages from the item's size, so the cut must fall on a page boundary.
Bytes two_pages() {
    auto contents = parse_contents(TWO_PAGES, "contents.txt");
    EXPECT_TRUE(contents.ok()) << contents.message();
    auto layout = layout_menu(*contents);
    EXPECT_TRUE(layout.ok()) << layout.message();
    return Bytes(layout->bytes.begin(), layout->bytes.begin() + 2 * MENU_PAGE_BYTES);
}

// The colour line lies under the character line, column for column: an E gives the character above
// it attribute 0Eh, which the first test looks for at row 0, column 0.
Bytes closing_stream() {
    auto source = screen::parse_screen_source("offset 0\n[characters]\nGoodbye from our issue\n"
                                              "[colours]\nEEEEEEE EEEE EEE EEEEE\n[end]\n",
                                              "closing.txt");
    EXPECT_TRUE(source.ok()) << source.message();
    auto stream = screen::encode_screen(*source, "closing.txt");
    EXPECT_TRUE(stream.ok()) << stream.message();
    return *stream;
}

// The ids are just those that TWO_PAGES lists, and each text carries its own number, so a wrongly
// opened article shows in its text. Each caller gets its own copy to erase from or damage.
Issue own_issue() {
    Issue issue;
    for (const int id : {3, 4, 9, 12, 13})
        issue.items[static_cast<std::uint16_t>(id)] =
            text_bytes("Article number " + std::to_string(id) + "\r\n");
    issue.items[MENU_ITEM] = two_pages();
    issue.items[CLOSING_ITEM] = closing_stream();
    return issue;
}

// The menu text as shown in plane 1, at each menu key wait.
struct OwnRun {
    Machine m;
    std::vector<std::vector<std::string>> menus;
    RunOutcome outcome;

    // The whole script runs inside the constructor, so a test finds finished results. The archives
    // must be installed and the trace switched on before run(). The hook holds this, so the object
    // must not move during the run.
    OwnRun(const Issue& issue, std::string_view script) : m(script) {
        issue.install(m);
        m.pc.trace().enabled = true;
        // Wait 1 is the detail prompt, answered by the script's leading 2. These scripts open no
        // article, so later waits are at the menu. Returning no key leaves the script to supply
        // it.
        m.host.set_hook([this](EmulatedPc& pc, int wait) -> std::optional<KeyStroke> {
            if (wait > 1) {
                std::vector<std::uint8_t> plane(80 * 400);
                for (int y = 0; y < 400; ++y)
                    for (int x = 0; x < 80; ++x) plane[y * 80 + x] = pc.vga().plane_byte(1, y, x);
                // Columns 14 to 59 are the 46 between the page's sides. The bar's row is inverted,
                // so it does not read back as its title.
                menus.push_back(text_rows(plane.data(), 14, 46));
            }
            return std::nullopt;
        });
        outcome = m.run();
    }
};

bool shows(const std::vector<std::string>& rows, const std::string& text) {
    for (const auto& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

TEST(IssueTables, TheIssuesOwnPagesTitlesAndClosingScreenAreShown) {
    // Page 0, Right to page 1, Right again (the last page: nothing), Left, Esc.
    OwnRun run(own_issue(), "2 Right Right Left Esc");
    ASSERT_EQ(run.outcome.reason, EndReason::Exit);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(run.m.k.faults.empty()) << run.m.k.faults.front();
    // Four keys follow the 2, and each menu is taken before its key acts. The titles looked for
    // below are ones the bar does not cover.
    ASSERT_EQ(run.menus.size(), 4u);
    EXPECT_TRUE(shows(run.menus[0], "First things"));
    EXPECT_TRUE(shows(run.menus[0], "Our own issue")) << testing::PrintToString(run.menus[0]);
    EXPECT_TRUE(shows(run.menus[1], "Fourth wall") && shows(run.menus[1], "More"));
    EXPECT_EQ(run.menus[2], run.menus[1]) << "Right on the last page does nothing";
    EXPECT_TRUE(shows(run.menus[3], "Third time"));
    EXPECT_EQ(run.m.k.menu.last_page_index, 1);
    EXPECT_EQ(run.m.vga().text_row(0).substr(0, 22), "Goodbye from our issue");
    EXPECT_EQ(run.m.vga().text_attr(0, 0), 0x0E);
    EXPECT_EQ(run.m.vga().cursor_row, 20);
}

TEST(IssueTables, RowsOpenTheIssuesOwnIds) {
    // Page 0 rows: edge, heading, separator... the bar starts on the first
    // article (row 7 clamps into rows 5 to 8); Down twice passes the blank.
    Machine m("2 Down Down Enter Esc Esc");
    own_issue().install(m);
    ASSERT_EQ(m.run().reason, EndReason::Exit);
    EXPECT_TRUE(m.k.faults.empty()) << m.k.faults.front();
    EXPECT_EQ(m.k.menu.current_id, 9);
    const std::string want = "Article number 9\r\n";
    // Only the bytes up to loader.item_end belong to the article, here 18 with the CR and LF; the
    // buffer's remainder is not compared.
    EXPECT_EQ(std::string(m.k.buffers.article_text.begin(),
                          m.k.buffers.article_text.begin() + m.k.loader.item_end),
              want);
}

TEST(IssueTables, ASinglePageTakesAwayThePageForwardMarkerAndRightDoesNothing) {
    Issue issue = own_issue();
    issue.items[MENU_ITEM].resize(MENU_PAGE_BYTES);
    OwnRun run(issue, "2 Right");
    ASSERT_EQ(run.menus.size(), 2u);
    EXPECT_EQ(run.menus[1], run.menus[0]) << "Right on the only page does nothing";
    // No event follows the last key read, so Right was refused outright and not answered by
    // drawing the same page again.
    EXPECT_EQ(run.m.pc.trace().events.back().service, Service::ReadKey);
    // The markers stand side by side from column 27, each 3 bytes wide and 23 rows high; page
    // forward is the second, hence 27 + 3. FFh is blank, and the sheet's marker bytes never invert
    // to FFh, so a shown marker cannot pass.
    for (int row = 0; row < 23; ++row)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(run.m.vga().plane_byte(0, 360 + row, 27 + 3 + j), 0xFF) << row;
}

TEST(IssueTables, AnIssueWithoutThemOpensNothingMore) {
    Issue issue = own_issue();
    issue.items.erase(MENU_ITEM);
    issue.items.erase(CLOSING_ITEM);
    OwnRun run(issue, "2 Esc");
    EXPECT_EQ(run.m.events(Service::DosOpen).size(), 2u) << "the backdrop and the sheet only";
    EXPECT_EQ(run.m.k.menu.last_page_index, 7);
    // The addresses are compared: the page table points into the built-in pages themselves.
    EXPECT_EQ(run.m.k.menu.page_table[0], MENU_PAGES.data());
    EXPECT_FALSE(run.m.k.closing.own);
}

TEST(IssueTables, ADamagedItemIsOneFaultLineAndTheBuiltInTableStands) {
    const Bytes pages = two_pages();
    // The two pages with one byte changed.
    const auto patched = [&](std::size_t at, std::uint8_t value) {
        Bytes b = pages;
        b[at] = value;
        return b;
    };
    // 1500 bytes are one page of 1036 and 464 over. Nine pages and the oversized closing item fail
    // earlier, while being unpacked, so their faults name a byte of the packed stream. Within a
    // page, 21 rows of 49 bytes put the FFh end mark at 1029; the last article row is at 1032 and
    // the strip at 1034. Adding MENU_PAGE_BYTES aims the change at page 1.
    const struct {
        const char* name;
        std::uint16_t id;
        Bytes data;
        const char* fault;
    } cases[] = {
        {"not whole pages", MENU_ITEM, Bytes(pages.begin(), pages.begin() + 1500),
         "korvex1.dat: item 254: the menu pages are 1500 bytes, not 1 to 8 pages of 1036; the "
         "built-in menu stands"},
        {"nine pages", MENU_ITEM, Bytes(9 * MENU_PAGE_BYTES, 0x20),
         "korvex1.dat: item 254: packed stream at byte "},
        {"bad bounds", MENU_ITEM, patched(MENU_PAGE_BYTES + 1032, 21),
         "korvex1.dat: item 254: menu page 1 has article rows 3 to 21; they must lie within 0 to "
         "20; the built-in menu stands"},
        {"bad strip", MENU_ITEM, patched(1034, 9),
         "korvex1.dat: item 254: menu page 0 has strip 9, not one of 0, 8, ..., 48; the built-in "
         "menu stands"},
        {"no page end", MENU_ITEM, patched(1029, 0x20),
         "korvex1.dat: item 254: menu page 0 does not end its rows with FFh; the built-in menu "
         "stands"},
        {"closing too big", CLOSING_ITEM, Bytes(CLOSING_ITEM_MAX + 1, 'x'),
         "korvex1.dat: item 255: packed stream at byte "},
    };
    for (const auto& c : cases) {
        // Starting from a good issue each time leaves one item damaged and the other sound, so the
        // checks below also show that one's fault does not cost the other.
        Issue issue = own_issue();
        issue.items[c.id] = c.data;
        Machine m("2 Esc");
        issue.install(m);
        ASSERT_EQ(m.run().reason, EndReason::Exit) << c.name;
        // This must hold before faults[0] is read. Only the start of the line is compared, since
        // the packed stream faults continue with a position.
        ASSERT_EQ(m.k.faults.size(), 1u) << c.name;
        EXPECT_TRUE(m.k.faults[0].starts_with(c.fault)) << c.name << ": " << m.k.faults[0];
        if (c.id == MENU_ITEM) {
            EXPECT_EQ(m.k.menu.page_table[0], MENU_PAGES.data()) << c.name;
            EXPECT_EQ(m.k.menu.last_page_index, 7) << c.name;
            EXPECT_TRUE(m.k.closing.own) << c.name;
        } else {
            EXPECT_FALSE(m.k.closing.own) << c.name;
            EXPECT_FALSE(m.vga().text_row(0).starts_with("Goodbye")) << c.name;
        }
    }
}

} // namespace
} // namespace korvex::test

namespace korvex::test {
namespace {

// The sample issue as this toolkit builds it (with its menu and closing
// items and checksums) and as it was built before (without them): the reader
// shows the same screens at every key wait, and the same closing screen.
TEST(IssueTables, TheSampleReadsTheSameWithAndWithoutItsOwnTablesAndChecksums) {
    Warnings warnings;
    auto issue = read_issue_source(std::filesystem::path(KORVEX_SOURCE_DIR) / "magazine", warnings);
    ASSERT_TRUE(issue.ok()) << issue.message();
    auto now = pack_issue(issue->items);
    ASSERT_TRUE(now.ok()) << now.message();
    auto before_items = issue->items;
    before_items.erase(MENU_ITEM);
    before_items.erase(CLOSING_ITEM);

    const std::string keys = "2 Right Down Enter Down Esc Left Up Up Enter Esc Esc";
    const auto screens = [&](bool with_tables) {
        Machine m(keys);
        if (with_tables) {
            for (const auto& a : *now) m.memory().files[a.name] = a.bytes;
        } else {
            for (const int n : {1, 2, 3}) {
                std::vector<ArchiveItem> held;
                for (const auto& [id, data] : before_items)
                    if (archive_number_for(id) == n) held.push_back(ArchiveItem{id, data});
                // The false leaves out the checksums, the second difference between the two builds
                // besides the erased items.
                m.memory().files[archive_name(n)] = write_archive(held, n, false).value();
            }
        }
        std::vector<std::vector<std::uint8_t>> shots;
        m.host.set_hook([&](EmulatedPc&, int) -> std::optional<KeyStroke> {
            shots.push_back(m.screen().pixels);
            return std::nullopt;
        });
        EXPECT_EQ(m.run().reason, EndReason::Exit);
        EXPECT_TRUE(m.k.faults.empty());
        // The closing screen comes after the last key wait, so the hook does not see it.
        shots.push_back(m.screen().pixels);
        return shots;
    };
    const auto with = screens(true), without = screens(false);
    // The script's 12 keys give 12 waits, and the closing screen makes 13. Both sizes are asserted
    // before the loop indexes the two lists together.
    ASSERT_EQ(with.size(), 13u);
    ASSERT_EQ(with.size(), without.size());
    for (std::size_t i = 0; i < with.size(); ++i)
        EXPECT_TRUE(with[i] == without[i]) << "shot " << i;
}

} // namespace
} // namespace korvex::test
