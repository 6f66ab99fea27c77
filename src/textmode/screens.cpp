// SPDX-License-Identifier: MIT
// The two stored text screens: the detail prompt (ask_detail_level) and the
// closing screen, built-in or the issue's own.
#include "textmode/screens.h"

#include "archive/loader.h"
#include "display/screen.h"
#include "state/context.h"

#include <string>

namespace korvex {

// Both screens are drawn by draw_crunched_screen. load_closing_screen has to run before
// show_closing_screen, which picks the loaded stream or the built-in one by the flag left in
// k.closing.
void ask_detail_level(Context& k) {
    set_text_mode(k);
    draw_crunched_screen(k, DETAIL_SCREEN.bytes, DETAIL_SCREEN_LENGTH, DETAIL_SCREEN_OFFSET);
    set_text_cursor(k, 100, 100);
    std::uint8_t c = 0;
    do c = k.pc.dos_read_char();
    while (c < '1' || c > '3');
    k.detail_level = static_cast<std::uint8_t>(c - '0');
}

void load_closing_screen(Context& k) {
    if (!(issue_table_flags(k) & CARRIES_CLOSING)) return;
    ClosingScreenState& c = k.closing;
    c.own = false;
    if (const Status s = load_item(k, CLOSING_ITEM, c.bytes); !s) {
        k.report_fault(s.message() + "; the built-in closing screen stands");
        return;
    }
    // The cast loses nothing: a successful load fits c.bytes, which holds 8192 bytes.
    c.length = static_cast<std::uint16_t>(k.loader.loaded);
    // Set last, so a failed load leaves the flag false whatever it did to c.bytes.
    c.own = true;
}

void show_closing_screen(Context& k) {
    if (k.closing.own)
        draw_crunched_screen(k, std::span(k.closing.bytes.data(), k.closing.length),
                             k.closing.length, CLOSING_SCREEN_OFFSET);
    else
        draw_crunched_screen(k, CLOSING_SCREEN.bytes, CLOSING_SCREEN_LENGTH, CLOSING_SCREEN_OFFSET);
    set_text_cursor(k, 20, 0);
}

} // namespace korvex
