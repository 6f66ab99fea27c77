// SPDX-License-Identifier: MIT
// Turns the state of the VGA into the picture a monitor shows.
//
// A pure function of plane memory, palette registers and DAC (graphics) or
// of text memory, the font and the palette (text), so every backend and
// every screenshot shows the same pixels.
#pragma once

#include "platform/pc.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvex {

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 400;

// 8-bit RGBA, row by row, top row first.
struct RgbaImage {
    int width = SCREEN_WIDTH;
    int height = SCREEN_HEIGHT;
    std::vector<std::uint8_t> pixels; // width * height * 4

    RgbaImage() : pixels(static_cast<std::size_t>(width) * height * 4, 0) {}
    RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
    std::uint32_t rgb(int x, int y) const {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
               p[2];
    }
};

// A 6-bit DAC component on the 0-255 scale: (v << 2) | (v >> 4).
constexpr std::uint8_t widen_dac(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// The colour register that pixel value s shows (the palette register's 6 bits).
inline std::uint8_t colour_register_of(const VgaState& vga, int s) {
    return vga.palette[s] & 0x3F;
}

// The pixel values of the eight pixels that plane offset `o` holds (bit
// 7 - i of each plane's byte makes pixel i): pixel i, the leftmost first, in
// byte i of the value.
namespace detail {
constexpr std::array<std::uint64_t, 256> spread_bits() {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) t[static_cast<std::size_t>(b)] |= std::uint64_t{1} << (8 * i);
    return t;
}
inline constexpr std::array<std::uint64_t, 256> SPREAD_BITS = spread_bits();
} // namespace detail

inline std::uint64_t plane_pixels(const VgaState& vga, std::size_t o) {
    return detail::SPREAD_BITS[vga.planes[0][o]] | detail::SPREAD_BITS[vga.planes[1][o]] << 1 |
           detail::SPREAD_BITS[vga.planes[2][o]] << 2 | detail::SPREAD_BITS[vga.planes[3][o]] << 3;
}

// The screen as shown in `frame` (which decides the text blink phases),
// 640x400. The font is the character generator's 8x16 glyphs (text mode).
void render_screen(const VgaState& vga, std::span<const std::uint8_t, 4096> font,
                   std::uint64_t frame, RgbaImage& out);

// render_screen with a memory, into a picture of its own: while the planes
// stay as they were (a fade changes only the palette registers and the
// DAC), a graphics screen is coloured again from the pixel values kept,
// without reading the planes, and only the rows that show a colour that
// changed are drawn again. It tells which rows changed.
class ScreenRenderer {
  public:
    const RgbaImage& render(const VgaState& vga, std::span<const std::uint8_t, 4096> font,
                            std::uint64_t frame);
    const RgbaImage& picture() const { return picture_; }
    // One flag a row of the picture: whether the last render changed it
    // (every row after a text screen or the first render).
    const std::vector<std::uint8_t>& changed_rows() const { return changed_; }

  private:
    // Every row a screen can show, whatever the row repeat: 400 rows of 80.
    static constexpr std::size_t PLANE_BYTES_SHOWN = 80 * SCREEN_HEIGHT;
    static constexpr std::size_t ROW_CODES = SCREEN_WIDTH / 2;
    RgbaImage picture_;
    std::vector<std::uint8_t> changed_ = std::vector<std::uint8_t>(SCREEN_HEIGHT, 1);
    std::array<std::vector<std::uint8_t>, 4> planes_; // as the codes were made from
    // Each two pixels' values, left | right << 4, and the last ones.
    std::vector<std::uint8_t> codes_, last_codes_;
    std::vector<std::uint16_t> row_values_;   // the pixel values each row shows, one bit each
    std::array<std::uint32_t, 16> colours_{}; // the colour of each value when last drawn
    int repeat_ = 0;
    bool kept_ = false;
};

// The border (overscan) colour, 0xRRGGBB.
std::uint32_t border_colour(const VgaState& vga);

} // namespace korvex
