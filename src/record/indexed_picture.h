// SPDX-License-Identifier: MIT
// A picture of at most sixteen colours: a colour number a pixel and the
// colour each number shows. The graphics modes' screens are such pictures
// (a pixel is the four planes' bits), and a recorder given one compares
// colour numbers, not colours, which is several times less work.
#pragma once

#include "platform/pc.h"
#include "platform/render.h"

#include <array>
#include <cstdint>
#include <vector>

namespace korvex::record {

struct IndexedPicture {
    int width = SCREEN_WIDTH;
    int height = SCREEN_HEIGHT;
    std::vector<std::uint8_t> indices; // width * height, row by row, each below 16
    // Colour n as an RGBA word: the R, G, B and A bytes in memory order, as
    // in an RgbaImage's pixels.
    std::array<std::uint32_t, 16> colours{};
    // Rows [changed_first, changed_end) hold every pixel whose number may
    // differ from the picture given to the same recorder before this one
    // (unless said otherwise, all of them).
    int changed_first = 0;
    int changed_end = 1 << 30;

    IndexedPicture() : indices(static_cast<std::size_t>(width) * height, 0) {}
    IndexedPicture(int w, int h)
        : width(w), height(h), indices(static_cast<std::size_t>(w) * h, 0) {}
};

// The RGBA word of an opaque colour (0xRRGGBB).
std::uint32_t rgba_word(std::uint32_t rgb);
// The picture in RGBA.
void expand(const IndexedPicture& picture, RgbaImage& out);

// The graphics screen (any mode but text mode 03h) as render_screen shows
// it: colours from the palette registers and the DAC, and the colour
// numbers of screen rows [first_row, end_row) from plane memory (the other
// rows left as they are). `out` is 640x400.
void screen_colours(const VgaState& vga, IndexedPicture& out);
void screen_rows(const VgaState& vga, int first_row, int end_row, IndexedPicture& out);
// The bytes of each plane that the graphics screen shows: rows of 80 from
// offset 0, as many as max_scan_line's row repeat leaves on 400 lines.
std::size_t shown_plane_bytes(const VgaState& vga);

} // namespace korvex::record
