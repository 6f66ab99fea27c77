// SPDX-License-Identifier: MIT
// The screen services: modes, plane selection, wait_retrace, palette and
// colour registers, the text cursor.
#include "display/screen.h"

#include "state/context.h"

namespace korvex {

// Turns each display request into one platform call or a few VGA port writes through k.pc, keeping
// no state of its own. Where ports come in pairs, the index goes out first, because it chooses the
// register that the data reaches.
void set_graphics_mode(Context& k) {
    k.pc.set_video_mode(0x0E);
    k.pc.out8(port::CRTC_INDEX, 9);
    k.pc.out8(port::CRTC_DATA, 0);
}

void set_text_mode(Context& k) {
    k.pc.set_video_mode(0x03);
}

void select_plane(Context& k, int plane) {
    k.pc.out8(port::SEQ_INDEX, 2);
    // The mask keeps the shift within 0 to 3: plane 2 writes 04h, and 4 wraps to plane 0.
    k.pc.out8(port::SEQ_DATA, static_cast<std::uint8_t>(1u << (plane & 3)));
}

void wait_retrace(Context& k) {
    k.pc.wait_retrace();
}

void set_palette_registers(Context& k, const std::uint8_t table[17]) {
    k.pc.set_palette_registers(table);
}

void set_dac_colour(Context& k, std::uint8_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    k.pc.set_dac_register(n, r, g, b);
}

void set_dac_colours(Context& k, std::uint8_t n, std::span<const std::uint8_t> triples) {
    k.pc.out8(port::DAC_WRITE_INDEX, n);
    for (std::uint8_t v : triples) k.pc.out8(port::DAC_DATA, v);
}

void set_text_cursor(Context& k, std::uint8_t row, std::uint8_t column) {
    k.pc.set_cursor_position(row, column);
}

} // namespace korvex
