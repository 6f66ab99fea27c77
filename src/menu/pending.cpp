// Stand-ins until the menu code lands.
#include "app/context.h"
#include "app/program.h"
#include "display/palette.h"
#include "menu/menu.h"
#include "menu/strip.h"

namespace korvex {

// Gives the menu's functions minimal bodies: the page table is filled from zeroed pages, no row
// yields an item, and the drawing calls do nothing. run_menu only waits for Esc.
const std::array<std::uint8_t, MENU_PAGE_COUNT * MENU_PAGE_BYTES> MENU_PAGES{};

void build_page_table(Context& k) {
    for (int i = 0; i < MENU_PAGE_COUNT; ++i) k.menu.page_table[i] = MENU_PAGES.data() + i * MENU_PAGE_BYTES;
}
void select_page(Context& k) { k.menu.page = k.menu.page_table[k.menu.page_index]; }
// Stores NO_ITEM in current_id as well as returning it, so both ways of reading the id agree.
std::uint16_t current_item_id(Context& k) { return k.menu.current_id = NO_ITEM; }
void run_menu(Context& k) {
    for (;;) {
        const KeyStroke key = k.pc.bios_read_key();
        // 1Bh is the ASCII code of Esc; other keys are dropped and the wait starts again.
        if (key.ascii == 0x1B) {
            fade_text_out(k);
            exit_program(k);
        }
    }
}
void toggle_highlight(Context& k) { (void)k; }
void refresh_row_markers(Context& k) { (void)k; }

void slide_strip_in(Context& k) { (void)k; }
void slide_strip_out(Context& k) { (void)k; }
void draw_strip(Context& k) { (void)k; }
void erase_strip(Context& k) { (void)k; }
void fill_column(Context& k) { (void)k; }
void clear_column(Context& k) { (void)k; }
void show_marker(Context& k, Marker m) { (void)k; (void)m; }
void blank_marker(Context& k, Marker m) { (void)k; (void)m; }

} // namespace korvex
