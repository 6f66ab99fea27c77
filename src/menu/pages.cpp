// SPDX-License-Identifier: MIT
// The stored menu pages, built-in or the issue's own: load_menu_pages,
// build_page_table, select_page, current_item_id.
#include "archive/loader.h"
#include "menu/menu.h"
#include "menu/strip.h"
#include "state/context.h"

#include <cassert>
#include <string>

namespace korvex {

namespace {

// Supplies the menu with its pages, from the archive item or the built-in table, and unpacks the
// selected page into the state that navigation reads. load_menu_pages has to run before
// build_page_table, since a nonzero issue_pages.count is what selects the loaded bytes.
// select_page needs that table, and current_item_id needs the page and cursor row that select_page
// leaves. The table points into the chosen bytes without copying them, so they must stay in place
// while the menu runs.
std::uint16_t page_word(const std::uint8_t* page, int offset) {
    return static_cast<std::uint16_t>(page[offset] | page[offset + 1] << 8);
}

} // namespace

Status check_menu_pages(std::span<const std::uint8_t> pages) {
    // Empty input needs its own test, since 0 is also a multiple of the page size. The size is
    // settled first because the fixed offsets read below must lie inside the page.
    if (pages.empty() || pages.size() % MENU_PAGE_BYTES != 0 ||
        pages.size() > MENU_PAGE_COUNT * MENU_PAGE_BYTES)
        return Status::failure("the menu pages are " + std::to_string(pages.size()) +
                               " bytes, not 1 to 8 pages of 1036");
    for (std::size_t p = 0; p < pages.size() / MENU_PAGE_BYTES; ++p) {
        const std::uint8_t* page = pages.data() + p * MENU_PAGE_BYTES;
        const std::string name = "menu page " + std::to_string(p);
        const std::uint16_t first = page_word(page, 1030), last = page_word(page, 1032),
                            strip = page_word(page, 1034);
        if (page[1029] != PAGE_END)
            return Status::failure(name + " does not end its rows with FFh");
        // This bounds the id reads in the loop below, and later keeps the clamped cursor row under
        // MENU_ROWS, as current_item_id asserts.
        if (first > last || last >= MENU_ROWS)
            return Status::failure(name + " has article rows " + std::to_string(first) + " to " +
                                   std::to_string(last) + "; they must lie within 0 to 20");
        if (strip % 8 != 0 || strip >= 56)
            return Status::failure(name + " has strip " + std::to_string(strip) +
                                   ", not one of 0, 8, ..., 48");
        // A row opens an article or nothing (NO_ITEM), never a picture or the closing screen.
        for (std::uint16_t row = first; row <= last; ++row) {
            // The id is the byte after the 48 that draw_page draws.
            const std::uint8_t id = page[row * MENU_ROW_BYTES + 48];
            if (id == BACKDROP_ITEM || id == SHEET_ITEM || id == CLOSING_ITEM)
                return Status::failure(name + " row " + std::to_string(row) + " opens item " +
                                       std::to_string(id) + ", which is not an article");
        }
    }
    return {};
}

void load_menu_pages(Context& k) {
    if (!(issue_table_flags(k) & CARRIES_MENU)) return;
    IssuePages& issue = k.menu.issue_pages;
    // Zeroed before loading, so either failure below leaves build_page_table on the built-in
    // pages, whatever the buffer then holds.
    issue.count = 0;
    if (const Status s = load_item(k, MENU_ITEM, issue.bytes); !s) {
        k.report_fault(s.message() + "; the built-in menu stands");
        return;
    }
    // Only the loaded length is checked, so the unused rest of the buffer cannot count as pages.
    const std::span<const std::uint8_t> got(issue.bytes.data(), k.loader.loaded);
    if (const Status s = check_menu_pages(got); !s) {
        k.report_fault(std::string(archive_file_for(MENU_ITEM)) + ": item " +
                       std::to_string(MENU_ITEM) + ": " + s.message() +
                       "; the built-in menu stands");
        return;
    }
    // The check has limited the count to 1 to 8, so the cast loses nothing: 2072 bytes give 2.
    issue.count = static_cast<std::uint8_t>(got.size() / MENU_PAGE_BYTES);
}

void build_page_table(Context& k) {
    MenuState& m = k.menu;
    const bool own = m.issue_pages.count != 0;
    const std::uint8_t* pages = own ? m.issue_pages.bytes.data() : MENU_PAGES.data();
    const int count = own ? m.issue_pages.count : MENU_PAGE_COUNT;
    m.page_table.fill(nullptr);
    for (int i = 0; i < count; ++i) m.page_table[i] = pages + i * MENU_PAGE_BYTES;
    // The count is at least 1 here, so this cannot wrap; 3 pages give 2, and the table's later
    // entries stay null.
    m.last_page_index = static_cast<std::uint8_t>(count - 1);
    // The backdrop showed the page-forward marker; a single page has nowhere to go.
    if (count == 1) blank_marker(k, page_forward);
}

void select_page(Context& k) {
    MenuState& m = k.menu;
    assert(m.page_index <= m.last_page_index);
    m.page = m.page_table[m.page_index];
    // The lower bound first, then the upper.
    m.first_row = page_word(m.page, FIRST_ROW_AT);
    // The cursor row carries over from the page before: row 15 becomes 12 on a page whose rows run
    // from 4 to 12.
    if (m.cursor_row < m.first_row) m.cursor_row = m.first_row;
    m.last_row = page_word(m.page, LAST_ROW_AT);
    if (m.cursor_row > m.last_row) m.cursor_row = m.last_row;
    m.strip_offset = page_word(m.page, STRIP_OFFSET_AT);
}

// Stores the id as well as returning it: run_menu tests the result against NO_ITEM, then passes
// m.current_id to show_article.
std::uint16_t current_item_id(Context& k) {
    MenuState& m = k.menu;
    assert(m.cursor_row < MENU_ROWS);
    m.current_id = m.page[MENU_ROW_BYTES * m.cursor_row + 48];
    return m.current_id;
}

} // namespace korvex
