// Stand-ins until the text-mode screens land.
#include "app/context.h"
#include "display/screen.h"
#include "textmode/screens.h"

namespace korvex {

// Defines two empty screens and a draw that does nothing, so the prompt still waits for a digit
// from 1 to 3 and stores it, while the closing step only moves the cursor.
const CrunchedScreen DETAIL_SCREEN{};
const CrunchedScreen CLOSING_SCREEN{};

void draw_crunched_screen(Context& k, std::span<const std::uint8_t> stream, std::uint16_t length,
                          std::uint16_t offset) {
    (void)k; (void)stream; (void)length; (void)offset;
}
void ask_detail_level(Context& k) {
    set_text_mode(k);
    set_text_cursor(k, 100, 100);
    std::uint8_t c = 0;
    do c = k.pc.dos_read_char();
    while (c < '1' || c > '3');
    k.detail_level = static_cast<std::uint8_t>(c - '0');
}
void show_closing_screen(Context& k) { set_text_cursor(k, 20, 0); }

} // namespace korvex
