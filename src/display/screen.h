// SPDX-License-Identifier: MIT
// Screen services: the video BIOS calls and VGA register writes the magazine
// logic makes, each a thin step over the platform.
#pragma once

#include <cstdint>
#include <span>

namespace korvex {

struct Context;

// INT 10h mode 0Eh, then CRTC register 9 (maximum scan line) := 0: 400 rows
// of 80 bytes shown from offset 0, each once; all pixels 0; all four planes
// enabled for writing.
void set_graphics_mode(Context& k);
// INT 10h mode 03h: 80x25 colour text, cleared, standard colours.
void set_text_mode(Context& k);
// Sequencer map mask := 1 shl p: later writes reach plane p only.
void select_plane(Context& k, int plane);
// Polls input status 1 until the vertical retrace flag is set.
void wait_retrace(Context& k);
// INT 10h AX=1002h with 17 bytes: palette registers 0-15, then the border.
void set_palette_registers(Context& k, const std::uint8_t table[17]);
// INT 10h AX=1010h.
void set_dac_colour(Context& k, std::uint8_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Port 3C8h := n, then each triple's red, green and blue to 3C9h.
void set_dac_colours(Context& k, std::uint8_t n, std::span<const std::uint8_t> triples);
// INT 10h AH=02h, page 0.
void set_text_cursor(Context& k, std::uint8_t row, std::uint8_t column);

} // namespace korvex
