// SPDX-License-Identifier: MIT
// render_screen: plane memory, palette and DAC (or text cells and the font) to
// a 640x400 RGBA image.
#include "platform/render.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace korvex {

namespace {

// Alpha is fixed at FFh, so every pixel comes out opaque.
std::uint32_t rgba_of(const DacColour& c) {
    // Stored little-endian as R, G, B, A bytes.
    return static_cast<std::uint32_t>(widen_dac(c.r)) |
           static_cast<std::uint32_t>(widen_dac(c.g)) << 8 |
           static_cast<std::uint32_t>(widen_dac(c.b)) << 16 | 0xFF000000u;
}

// One pixel's R, G, B, A bytes in memory order.
void put(std::uint8_t* p, std::uint32_t rgba) {
    // On a little-endian host the integer already lies in memory as R, G, B, A and one copy does;
    // elsewhere the shifts produce the same byte order.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &rgba, 4);
    } else {
        p[0] = static_cast<std::uint8_t>(rgba);
        p[1] = static_cast<std::uint8_t>(rgba >> 8);
        p[2] = static_cast<std::uint8_t>(rgba >> 16);
        p[3] = static_cast<std::uint8_t>(rgba >> 24);
    }
}

// The 256 colour pairs of the 16 pixel values: two neighbouring pixels at
// once (little-endian: the left one first in memory), indexed by the left
// one's value and the right one's times 16.
std::array<std::uint64_t, 256> colour_pairs(const VgaState& vga) {
    std::array<std::uint32_t, 16> colour;
    for (int s = 0; s < 16; ++s) colour[s] = rgba_of(vga.dac[colour_register_of(vga, s)]);
    std::array<std::uint64_t, 256> pairs;
    // Index 52h, for example, puts colour 2 in the low 32 bits, the left pixel, and colour 5 in
    // the high 32 bits, the right one.
    for (int i = 0; i < 256; ++i)
        pairs[static_cast<std::size_t>(i)] =
            colour[static_cast<std::size_t>(i & 15)] |
            static_cast<std::uint64_t>(colour[static_cast<std::size_t>(i >> 4)]) << 32;
    return pairs;
}

// The graphics screen; with `codes`, each two pixels' pair index (as
// colour_pairs takes it) kept there too, 320 a row (little-endian only).
void render_graphics(const VgaState& vga, RgbaImage& out, std::uint8_t* codes = nullptr) {
    std::array<std::uint32_t, 16> colour;
    for (int s = 0; s < 16; ++s) colour[s] = rgba_of(vga.dac[colour_register_of(vga, s)]);
    const std::array<std::uint64_t, 256> pairs = colour_pairs(vga);
    const int repeat = (vga.max_scan_line & 0x1F) + 1;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const std::size_t row = static_cast<std::size_t>(y / repeat) * 80;
        std::uint8_t* dst = &out.pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH * 4];
        for (int x = 0; x < 80; ++x) {
            // With a repeat of 1 the last offset is 399 * 80 + 79 = 31999, so the wrap at 64 KiB
            // is not reached here.
            const std::size_t o = (row + x) & 0xFFFF;
            const std::uint64_t v = plane_pixels(vga, o);
            if constexpr (std::endian::native == std::endian::little) {
                for (int i = 0; i < 8; i += 2) {
                    // v carries one pixel per byte, the leftmost lowest. Shifting by 4 less than a
                    // whole byte drops the right pixel into the high four bits: pixels 3 and 0Ah,
                    // v ending in 0A03h, give code A3h.
                    const auto code = static_cast<std::uint8_t>(((v >> (8 * i)) & 0x0F) |
                                                                ((v >> (8 * i + 4)) & 0xF0));
                    // The pointer runs on from row to row, so the caller's buffer must hold 320
                    // codes for each of the 400 lines.
                    if (codes) *codes++ = code;
                    std::memcpy(dst, &pairs[code], 8);
                    dst += 8;
                }
            } else {
                for (int i = 0; i < 8; ++i) {
                    put(dst, colour[(v >> (8 * i)) & 0x0F]);
                    dst += 4;
                }
            }
        }
    }
}

void render_text(const VgaState& vga, std::span<const std::uint8_t, 4096> font, std::uint64_t frame,
                 RgbaImage& out) {
    std::array<std::uint32_t, 16> colour;
    for (int s = 0; s < 16; ++s) colour[s] = rgba_of(vga.dac[colour_register_of(vga, s)]);
    const bool blink_on = (frame / 16) % 2 == 0; // characters: 16 frames on, 16 off
    const bool cursor_on = (frame / 8) % 2 == 0; // the cursor: 8 on, 8 off
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const std::uint8_t ch = vga.text_char(row, col);
            const std::uint8_t attr = vga.text_attr(row, col);
            const std::uint32_t fg = colour[attr & 0x0F];
            // Only three bits choose the background, because bit 7 of the attribute is the blink
            // flag.
            const std::uint32_t bg = colour[(attr >> 4) & 0x07];
            const bool visible = !(attr & 0x80) || blink_on;
            // A cursor position off the screen, such as row 100, matches no cell, which is how
            // hiding it works.
            const bool cursor = cursor_on && row == vga.cursor_row && col == vga.cursor_column;
            for (int r = 0; r < 16; ++r) {
                std::uint8_t bits = visible ? font[ch * 16 + r] : 0;
                // This comes after the blink test, so the cursor shows in the foreground colour
                // even while its character is blinked out.
                if (cursor && (r == 13 || r == 14)) bits = 0xFF;
                std::uint8_t* dst =
                    &out.pixels[(static_cast<std::size_t>(row * 16 + r) * SCREEN_WIDTH + col * 8) *
                                4];
                for (int i = 0; i < 8; ++i, dst += 4) put(dst, (bits & (0x80 >> i)) ? fg : bg);
            }
        }
    }
}

} // namespace

void render_screen(const VgaState& vga, std::span<const std::uint8_t, 4096> font,
                   std::uint64_t frame, RgbaImage& out) {
    // The drawing code indexes pixels without bounds checks, so the size has to be settled first.
    if (out.width != SCREEN_WIDTH || out.height != SCREEN_HEIGHT) out = RgbaImage();
    if (vga.mode == 0x03)
        render_text(vga, font, frame, out);
    else
        render_graphics(vga, out);
}

// Redraws as little as it can and leaves in changed_ which lines differ from the previous call's
// picture. The reference returned is to picture_, which the next call overwrites.
const RgbaImage& ScreenRenderer::render(const VgaState& vga,
                                        std::span<const std::uint8_t, 4096> font,
                                        std::uint64_t frame) {
    if (vga.mode == 0x03 || std::endian::native != std::endian::little) {
        render_screen(vga, font, frame, picture_);
        std::fill(changed_.begin(), changed_.end(), 1);
        // picture_ no longer matches the stored codes, so the next planar frame must be rebuilt
        // with every line marked changed.
        kept_ = false;
        return picture_;
    }
    std::array<std::uint32_t, 16> colours;
    for (int v = 0; v < 16; ++v)
        colours[static_cast<std::size_t>(v)] = rgba_of(vga.dac[colour_register_of(vga, v)]);
    // Final colours are compared, not registers: a palette register moved to a DAC entry of equal
    // colour counts as no change.
    unsigned recoloured = 0; // the values whose colour changed
    for (unsigned v = 0; v < 16; ++v)
        if (colours[v] != colours_[v]) recoloured |= 1u << v;
    colours_ = colours;
    // The planes as they were when the codes were made: the same, and the
    // same row repeat, and only the colours can have changed.
    const int repeat = (vga.max_scan_line & 0x1F) + 1;
    // While kept_ is false the loop below does not run, so planes_ is not read before it has been
    // filled.
    bool same = kept_ && repeat == repeat_;
    for (int p = 0; p < 4 && same; ++p)
        same = std::memcmp(vga.planes[static_cast<std::size_t>(p)].data(),
                           planes_[static_cast<std::size_t>(p)].data(), PLANE_BYTES_SHOWN) == 0;
    // Maps a pair code to a bit set of the pixel values in it: A3h gives bits 3 and 10, 0408h.
    static const std::array<std::uint16_t, 256> VALUES_OF_CODE = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned c = 0; c < 256; ++c)
            t[c] = static_cast<std::uint16_t>(1u << (c & 15) | 1u << (c >> 4));
        return t;
    }();
    if (!same) {
        // Taken before kept_ is set below, since it decides whether last_codes_ holds anything to
        // compare with.
        const bool had_codes = kept_;
        // The old codes are kept for the line comparison, and the two buffers trade places instead
        // of being copied.
        std::swap(codes_, last_codes_);
        codes_.resize(ROW_CODES * SCREEN_HEIGHT);
        row_values_.resize(SCREEN_HEIGHT);
        render_graphics(vga, picture_, codes_.data());
        for (std::size_t y = 0; y < SCREEN_HEIGHT; ++y) {
            const std::uint8_t* row = codes_.data() + y * ROW_CODES;
            unsigned values = 0;
            for (std::size_t i = 0; i < ROW_CODES; ++i) values |= VALUES_OF_CODE[row[i]];
            row_values_[y] = static_cast<std::uint16_t>(values);
            // The whole picture was redrawn, but a line counts as changed only if its codes differ
            // or it uses a recoloured value. The new values suffice for that test, as a line whose
            // values differ has different codes too.
            changed_[y] = !had_codes || (values & recoloured) != 0 ||
                          std::memcmp(row, last_codes_.data() + y * ROW_CODES, ROW_CODES) != 0;
        }
        for (std::size_t p = 0; p < 4; ++p)
            planes_[p].assign(vga.planes[p].begin(),
                              vga.planes[p].begin() +
                                  static_cast<std::ptrdiff_t>(PLANE_BYTES_SHOWN));
        repeat_ = repeat;
        kept_ = true;
        return picture_;
    }
    const std::array<std::uint64_t, 256> pairs = colour_pairs(vga);
    for (std::size_t y = 0; y < SCREEN_HEIGHT; ++y) {
        // If only value 4 was recoloured, recoloured is 10h; a line with row_values_ 000Fh is
        // skipped and keeps its pixels.
        changed_[y] = (row_values_[y] & recoloured) != 0;
        if (!changed_[y]) continue;
        const std::uint8_t* row = codes_.data() + y * ROW_CODES;
        std::uint8_t* dst = picture_.pixels.data() + y * SCREEN_WIDTH * 4;
        for (std::size_t i = 0; i < ROW_CODES; ++i, dst += 8) std::memcpy(dst, &pairs[row[i]], 8);
    }
    return picture_;
}

// Packs red highest and blue lowest with no alpha, unlike rgba_of. The mask keeps the border's DAC
// index within 0-63.
std::uint32_t border_colour(const VgaState& vga) {
    const DacColour& c = vga.dac[vga.palette[16] & 0x3F];
    return static_cast<std::uint32_t>(widen_dac(c.r)) << 16 |
           static_cast<std::uint32_t>(widen_dac(c.g)) << 8 | widen_dac(c.b);
}

} // namespace korvex
