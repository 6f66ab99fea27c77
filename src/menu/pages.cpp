// The stored menu pages: build_page_table, select_page, current_item_id.
#include "menu/menu.h"
#include "state/context.h"

#include <cassert>

namespace korvex {

namespace {

std::uint16_t page_word(const std::uint8_t* page, int offset) {
    return static_cast<std::uint16_t>(page[offset] | page[offset + 1] << 8);
}

} // namespace

void build_page_table(Context& k) {
    for (int i = 0; i < MENU_PAGE_COUNT; ++i)
        k.menu.page_table[i] = MENU_PAGES.data() + i * MENU_PAGE_BYTES;
}

void select_page(Context& k) {
    MenuState& m = k.menu;
    assert(m.page_index <= m.last_page_index);
    m.page = m.page_table[m.page_index];
    // The lower bound first, then the upper.
    m.first_row = page_word(m.page, FIRST_ROW_AT);
    if (m.cursor_row < m.first_row) m.cursor_row = m.first_row;
    m.last_row = page_word(m.page, LAST_ROW_AT);
    if (m.cursor_row > m.last_row) m.cursor_row = m.last_row;
    m.strip_offset = page_word(m.page, STRIP_OFFSET_AT);
}

std::uint16_t current_item_id(Context& k) {
    MenuState& m = k.menu;
    assert(m.cursor_row < MENU_ROWS);
    m.current_id = m.page[MENU_ROW_BYTES * m.cursor_row + 48];
    return m.current_id;
}

} // namespace korvex
