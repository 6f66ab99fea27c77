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

// The screen as shown in `frame` (which decides the text blink phases),
// 640x400. The font is the character generator's 8x16 glyphs (text mode).
void render_screen(const VgaState& vga, std::span<const std::uint8_t, 4096> font,
                   std::uint64_t frame, RgbaImage& out);

// The border (overscan) colour, 0xRRGGBB.
std::uint32_t border_colour(const VgaState& vga);

} // namespace korvex
