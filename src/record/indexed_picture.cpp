// SPDX-License-Identifier: MIT
// The graphics screen's colour numbers, straight from plane memory.
#include "record/indexed_picture.h"

#include <bit>
#include <cstring>

namespace korvex::record {

namespace {

// The low five bits of max_scan_line hold the repeat less one: 1 there shows each plane row on two
// screen rows.
int row_repeat(const VgaState& vga) {
    return (vga.max_scan_line & 0x1F) + 1;
}

} // namespace

// Goes through a byte array, not shifts, so R, G, B, A lie in that order in memory on hosts of
// either byte order.
std::uint32_t rgba_word(std::uint32_t rgb) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(rgb >> 16),
                               static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
                               0xFF};
    std::uint32_t w;
    std::memcpy(&w, b, 4);
    return w;
}

void expand(const IndexedPicture& picture, RgbaImage& out) {
    if (out.width != picture.width || out.height != picture.height)
        out = RgbaImage(picture.width, picture.height);
    std::uint8_t* dst = out.pixels.data();
    for (const std::uint8_t i : picture.indices) {
        std::memcpy(dst, &picture.colours[i & 15], 4);
        dst += 4;
    }
}

void screen_colours(const VgaState& vga, IndexedPicture& out) {
    for (int s = 0; s < 16; ++s) {
        const DacColour& c = vga.dac[colour_register_of(vga, s)];
        out.colours[static_cast<std::size_t>(s)] =
            rgba_word(static_cast<std::uint32_t>(widen_dac(c.r)) << 16 |
                      static_cast<std::uint32_t>(widen_dac(c.g)) << 8 | widen_dac(c.b));
    }
}

void screen_rows(const VgaState& vga, int first_row, int end_row, IndexedPicture& out) {
    if (out.width != SCREEN_WIDTH || out.height != SCREEN_HEIGHT) out = IndexedPicture();
    const int repeat = row_repeat(vga);
    for (int y = first_row; y < end_row; ++y) {
        std::uint8_t* dst = &out.indices[static_cast<std::size_t>(y) * SCREEN_WIDTH];
        // The range's first row is decoded even in mid-repeat, since the row above it is outside
        // the range. With repeat 2 and first_row 3, row 3 comes from plane row 1, row 4 from plane
        // row 2, and row 5 is copied.
        if (y > first_row && y % repeat != 0) {
            // The same plane row as the screen row above.
            std::memcpy(dst, dst - SCREEN_WIDTH, SCREEN_WIDTH);
            continue;
        }
        const std::size_t row = static_cast<std::size_t>(y / repeat) * 80;
        for (int x = 0; x < 80; ++x, dst += 8) {
            // Offsets wrap at 64K, so this stays below 0x10000 however many rows are shown.
            const std::size_t o = (row + static_cast<std::size_t>(x)) & 0xFFFF;
            const std::uint64_t v = plane_pixels(vga, o);
            // The lowest byte of v is the leftmost pixel.
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(dst, &v, 8);
            } else {
                for (int i = 0; i < 8; ++i) dst[i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
    }
}

// A partly shown last row counts whole: on 400 lines, repeat 3 gives 399 / 3 + 1 = 134 rows, or
// 10720 bytes.
std::size_t shown_plane_bytes(const VgaState& vga) {
    return static_cast<std::size_t>((SCREEN_HEIGHT - 1) / row_repeat(vga) + 1) * 80;
}

} // namespace korvex::record
