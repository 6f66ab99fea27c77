// SPDX-License-Identifier: MIT
// run_menu and its keys: the highlight bar, page turns, Enter into an article,
// Esc out of the program.
#include "app/program.h"
#include "display/buffers.h"
#include "display/glyph.h"
#include "display/palette.h"
#include "menu/menu.h"
#include "menu/strip.h"
#include "reader/viewer.h"
#include "state/context.h"

namespace korvex {

namespace {

constexpr std::uint8_t SCAN_DOWN = 0x50, SCAN_UP = 0x48, SCAN_RIGHT = 0x4D, SCAN_LEFT = 0x4B;
constexpr std::uint8_t CHAR_ESC = 0x1B, CHAR_ENTER = 0x0D;
constexpr std::uint16_t MENU_COLUMN = 13; // byte column of a row's first display byte

// Draws the page's rows into TextPage, stopping at PAGE_END.
void draw_page(Context& k) {
    MenuState& m = k.menu;
    k.cursor.row = 0;
    k.cursor.column = MENU_COLUMN;
    for (int row = 0;; ++row) {
        for (int i = 0; i < 48; ++i) {
            const int at = row * MENU_ROW_BYTES + i;
            // Offset PAGE_END_AT holds PAGE_END in every stored page; it ends the
            // rows even if it did not, so no row past 20 is drawn.
            if (m.page[at] == PAGE_END || at == PAGE_END_AT) {
                m.last_drawn_row = static_cast<std::uint16_t>(at / MENU_ROW_BYTES - 1);
                return;
            }
            draw_glyph(k, m.page[at]);
            ++k.cursor.column;
        }
        k.cursor.column = MENU_COLUMN;
        ++k.cursor.row;
    }
}

// Leaves the page: the strip slides out and the column clears.
void take_down_decorations(Context& k) {
    slide_strip_out(k);
    clear_column(k);
}

} // namespace

void toggle_highlight(Context& k) {
    std::uint8_t* page = k.buffers.text_page.data();
    const int top = 16 * k.menu.cursor_row;
    for (int y = top; y < top + 16; ++y) {
        std::uint8_t* row = page + y * 80 + 14;
        for (int c = 0; c < 46; ++c) row[c] = static_cast<std::uint8_t>(~row[c]);
        k.pc.vram_write_block(static_cast<std::uint16_t>(y * 80 + 14), row, 46);
    }
}

void refresh_row_markers(Context& k) {
    const MenuState& m = k.menu;
    if (m.cursor_row != m.last_row)
        show_marker(k, row_down);
    else
        blank_marker(k, row_down);
    if (m.cursor_row != m.first_row)
        show_marker(k, row_up);
    else
        blank_marker(k, row_up);
}

void run_menu(Context& k) {
    MenuState& m = k.menu;
    clear_text_page(k);
    show_text_page(k);
    fill_column(k);
    slide_strip_in(k);
    draw_page(k);
    show_text_window(k);
    toggle_highlight(k);
    fade_text_in(k);

    for (;;) {
        const KeyStroke key = k.pc.bios_read_key();
        if (key.scan == SCAN_DOWN) {
            if (m.cursor_row == m.last_drawn_row || m.cursor_row == m.last_row) continue;
            toggle_highlight(k);
            ++m.cursor_row;
            toggle_highlight(k);
            if (m.cursor_row == m.last_row) blank_marker(k, row_down);
            show_marker(k, row_up);
        } else if (key.scan == SCAN_UP) {
            if (m.cursor_row == m.first_row) continue;
            toggle_highlight(k);
            --m.cursor_row;
            toggle_highlight(k);
            if (m.cursor_row == m.first_row) blank_marker(k, row_up);
            show_marker(k, row_down);
        } else if (key.ascii == CHAR_ESC) {
            fade_text_out(k);
            exit_program(k);
        } else if (key.ascii == CHAR_ENTER) {
            if (current_item_id(k) == NO_ITEM) continue;
            take_down_decorations(k);
            show_article(k, m.current_id);
            return;
        } else if (key.scan == SCAN_RIGHT) {
            if (m.page_index == m.last_page_index) continue;
            ++m.page_index;
            take_down_decorations(k);
            fade_text_out(k);
            show_marker(k, page_back);
            if (m.page_index == m.last_page_index) blank_marker(k, page_forward);
            return;
        } else if (key.scan == SCAN_LEFT) {
            if (m.page_index == 0) continue;
            --m.page_index;
            take_down_decorations(k);
            fade_text_out(k);
            show_marker(k, page_forward);
            if (m.page_index == 0) blank_marker(k, page_back);
            return;
        }
    }
}

} // namespace korvex
