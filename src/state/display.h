// SPDX-License-Identifier: MIT
// The display's state: the work buffers (set up once at start-up), the text
// cursor that draw_glyph draws at, and the palette state of the fades.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

inline constexpr std::size_t TEXT_PAGE_BYTES = 32'000;  // 400 rows x 80
inline constexpr std::size_t SHOWN_TEXT_BYTES = 27'120; // rows 0-338 take part in transfers
// The packed backdrop: 4 header bytes and 1,600 rows of at most 81 bytes,
// the largest well-formed picture (a period build gave it 14,560 bytes).
inline constexpr std::size_t BACKDROP_BYTES = 4 + 1'600 * 81;
inline constexpr std::size_t SHEET_BYTES = 48'000;   // 600 rows x 80
inline constexpr std::size_t ARTICLE_BYTES = 65'535; // offsets into the text are 16-bit

struct WorkBuffers {
    std::vector<std::uint8_t> text_page = std::vector<std::uint8_t>(TEXT_PAGE_BYTES, 0);
    std::vector<std::uint8_t> backdrop_picture = std::vector<std::uint8_t>(BACKDROP_BYTES, 0);
    std::vector<std::uint8_t> graphics_sheet = std::vector<std::uint8_t>(SHEET_BYTES, 0);
    std::vector<std::uint8_t> article_text = std::vector<std::uint8_t>(ARTICLE_BYTES, 0);
    std::size_t backdrop_length = 0; // item_end of the backdrop's load
};

// Where draw_glyph draws: a text row (16 pixel rows) and a byte column (8 pixels).
struct TextCursor {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
};

inline constexpr std::array<std::uint8_t, 17> PALETTE_REGISTERS = {
    0x00, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x01,
    0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x00};

inline constexpr std::array<std::uint8_t, 48> START_PALETTE = {
    25, 29, 34, 1, 7,  15, 63, 63, 63, 15, 21, 29, 23, 29, 37, 32, 36, 42, 39, 45, 53, 44, 50, 54,
    23, 29, 37, 5, 11, 19, 11, 17, 25, 19, 25, 33, 27, 33, 41, 34, 40, 48, 44, 50, 54, 49, 54, 54};

inline constexpr std::uint8_t TEXT_COLOUR_REGISTER = 4;

struct PaletteState {
    // The background colour; only fade_to_black changes it.
    std::uint8_t background_red = 25, background_green = 29, background_blue = 34;
    // A copy of the start palette that fade_to_backdrop changes in place.
    std::array<std::uint8_t, 48> dissolve = START_PALETTE;
};

} // namespace korvex
