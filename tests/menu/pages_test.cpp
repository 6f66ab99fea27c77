// SPDX-License-Identifier: MIT
// The page table, select_page's clamping and the id under the cursor.
#include "support/harness.h"

#include "formats/menu_table.h"
#include "menu/menu.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

TEST(SelectPage, TakesEachPagesBoundsAndStrip) {
    Machine m;
    build_page_table(m.k);
    for (int p = 0; p < 8; ++p) {
        m.k.menu.page_index = static_cast<std::uint8_t>(p);
        m.k.menu.cursor_row = 10;
        select_page(m.k);
        const auto& expected = expected_menu_pages()[p];
        // The addresses are compared: page p lies p * MENU_PAGE_BYTES into the built-in table, and
        // menu.page points there directly.
        EXPECT_EQ(m.k.menu.page, MENU_PAGES.data() + p * MENU_PAGE_BYTES);
        EXPECT_EQ(m.k.menu.first_row, expected.first_row) << p;
        EXPECT_EQ(m.k.menu.last_row, expected.last_row) << p;
        EXPECT_EQ(m.k.menu.strip_offset, expected.strip_offset) << p;
    }
}

TEST(SelectPage, ClampsTheCursorIntoThePagesRows) {
    // A row above the page's first article row moves down to it, and one past the last moves up:
    // page 0 begins at row 6, so 4 and 0 become 6; page 6 ends at row 13, so 20 becomes 13. A row
    // within the bounds stays.
    const struct {
        int page, row_before, row_after;
    } cases[] = {
        {0, 7, 7},   // the start: the second article of page 0
        {0, 4, 6},   // from page 1, row 4
        {4, 18, 16}, // from page 3, row 18
        {5, 10, 10}, // from page 4, row 10
        {6, 20, 13}, {3, 20, 20}, {0, 0, 6},
    };
    for (const auto& c : cases) {
        Machine m;
        build_page_table(m.k);
        m.k.menu.page_index = static_cast<std::uint8_t>(c.page);
        m.k.menu.cursor_row = static_cast<std::uint16_t>(c.row_before);
        select_page(m.k);
        EXPECT_EQ(m.k.menu.cursor_row, c.row_after) << c.page << " " << c.row_before;
        select_page(m.k); // again, as after an article: nothing moves
        EXPECT_EQ(m.k.menu.cursor_row, c.row_after);
    }
}

TEST(CurrentItemId, ReadsTheIdByteOfTheCursorRow) {
    // Rows 12 to 14 of page 0 are separators inside the article rows, so the bar can rest there;
    // they read 254. An id of 0, as in row 3 of page 5, is returned like the others.
    const struct {
        int page, row, id;
    } cases[] = {
        {0, 6, 30},   {0, 7, 105},  {0, 11, 31},  {0, 12, 254}, {0, 13, 254}, {0, 14, 254},
        {0, 15, 173}, {0, 18, 145}, {1, 19, 118}, {3, 20, 104}, {5, 3, 0},    {7, 18, 168},
    };
    for (const auto& c : cases) {
        Machine m;
        build_page_table(m.k);
        m.k.menu.page_index = static_cast<std::uint8_t>(c.page);
        m.k.menu.cursor_row = static_cast<std::uint16_t>(c.row);
        select_page(m.k);
        // This call must come before the next check, because it also stores the id in
        // menu.current_id.
        EXPECT_EQ(current_item_id(m.k), c.id) << c.page << " " << c.row;
        EXPECT_EQ(m.k.menu.current_id, c.id);
    }
}

} // namespace
} // namespace korvex::test
