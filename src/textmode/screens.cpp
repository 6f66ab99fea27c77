// The two stored text screens: the detail prompt (ask_detail_level) and the
// closing screen.
#include "textmode/screens.h"

#include "display/screen.h"
#include "state/context.h"

namespace korvex {

void ask_detail_level(Context& k) {
    set_text_mode(k);
    draw_crunched_screen(k, DETAIL_SCREEN.bytes, DETAIL_SCREEN_LENGTH, DETAIL_SCREEN_OFFSET);
    set_text_cursor(k, 100, 100);
    std::uint8_t c = 0;
    do c = k.pc.dos_read_char();
    while (c < '1' || c > '3');
    k.detail_level = static_cast<std::uint8_t>(c - '0');
}

void show_closing_screen(Context& k) {
    draw_crunched_screen(k, CLOSING_SCREEN.bytes, CLOSING_SCREEN_LENGTH, CLOSING_SCREEN_OFFSET);
    set_text_cursor(k, 20, 0);
}

} // namespace korvex
