// Stand-ins until the display code lands.
#include "app/context.h"
#include "display/glyph.h"
#include "display/palette.h"
#include "display/picture.h"
#include "display/screen.h"
#include "menu/strip.h"

namespace korvex {

// Gives the glyph, picture and fade calls bodies that return at once, so callers pass through them
// without drawing or waiting. The register work is real: draw_backdrop shows two markers and then
// loads START_PALETTE through set_palette, while prepare_palette writes the palette registers and
// leaves the DAC colours alone.
void draw_glyph(Context& k, std::uint8_t c) { (void)k; (void)c; }
void decode_picture(Context& k, std::span<const std::uint8_t> packed) { (void)k; (void)packed; }
void draw_backdrop(Context& k) {
    show_marker(k, page_forward);
    show_marker(k, row_down);
    set_palette(k, START_PALETTE);
}
void set_palette(Context& k, const std::array<std::uint8_t, 48>& colours) {
    set_palette_registers(k, PALETTE_REGISTERS.data());
    set_dac_colours(k, 0, colours);
}
void prepare_palette(Context& k) { set_palette_registers(k, PALETTE_REGISTERS.data()); }
void fade_text_in(Context& k) { (void)k; }
void fade_text_out(Context& k) { (void)k; }
void fade_to_backdrop(Context& k) { (void)k; }
void fade_to_black(Context& k) { (void)k; }

} // namespace korvex
