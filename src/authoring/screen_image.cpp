// SPDX-License-Identifier: MIT
// A crunched text screen as the picture the first frame of text mode shows,
// for the toolkit.
#include "authoring/screen_image.h"

#include "display/font.h"
#include "textmode/screen_codec.h"

#include <algorithm>

namespace korvex {

RgbaImage crunched_screen_image(std::span<const std::uint8_t> stream, std::uint16_t offset) {
    VgaState vga; // text mode 03h, cleared, standard colours
    vga.cursor_row = 100;
    vga.cursor_column = 100;
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(stream.size(), 65535));
    screen::decode_crunched(stream, length, offset, [&](std::uint32_t p, std::uint16_t cell) {
        if (p >= screen::SCREEN_BYTES) return;
        vga.text[p] = static_cast<std::uint8_t>(cell);
        vga.text[p + 1] = static_cast<std::uint8_t>(cell >> 8);
    });
    RgbaImage image;
    render_screen(vga, FONT, 0, image);
    return image;
}

} // namespace korvex
