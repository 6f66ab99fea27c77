// SPDX-License-Identifier: MIT
// Crunched text screens: the decoder, the two stored screens, and the
// operations that show them.
#pragma once

#include "state/textmode.h"

#include <cstdint>
#include <span>

namespace korvex {

struct Context;

// A text screen stored in the program as a crunched stream (the format is in
// textmode/screen_codec.h), with its length and the byte offset on the text
// screen of its first cell, which is also where its line 0 begins.
struct CrunchedScreen {
    std::span<const std::uint8_t> bytes;
    std::uint16_t offset = 0;
    std::uint16_t length = 0; // bytes.size()
};

// Built from src/data/screens/detail.txt and the magazine/closing.txt.
inline constexpr std::uint16_t DETAIL_SCREEN_LENGTH = 207;
inline constexpr std::uint16_t DETAIL_SCREEN_OFFSET = 20; // row 0, column 10
inline constexpr std::uint16_t CLOSING_SCREEN_LENGTH = 812;
inline constexpr std::uint16_t CLOSING_SCREEN_OFFSET = 0;
extern const CrunchedScreen DETAIL_SCREEN;  // the detail prompt, rows 0-6
extern const CrunchedScreen CLOSING_SCREEN; // the closing box, rows 0-13

// Decodes `length` bytes of the stream in one pass straight into text
// memory, from `offset` (even; also the start of line 0, so every new line
// returns to its column). Starts with attribute 00h each call and writes
// only the cells the stream addresses, one 16-bit store per cell; sets no
// mode and leaves the cursor alone. A zero length writes nothing. Cells
// that fall past the last cell of the 80x25 page are dropped. Reads nothing
// beyond `length` or the end of `stream`; a length that ends inside the
// operands of a 19h or 1Ah code ends the stream there.
void draw_crunched_screen(Context& k, std::span<const std::uint8_t> stream, std::uint16_t length,
                          std::uint16_t offset);

// Sets 80x25 text mode (the hardware report goes), draws DETAIL_SCREEN,
// hides the cursor (row 100, column 100) and reads characters without echo
// until one is '1', '2' or '3'; stores its value (1-3) in detail_level.
// Other characters are ignored without a sign.
void ask_detail_level(Context& k);

// At start-up, after the graphics items: when the sheet's record says that
// korvex1.dat carries the closing screen, loads it into
// Context::closing. A damaged item, or one over CLOSING_ITEM_MAX bytes, is
// one fault line, and the built-in screen stands.
void load_closing_screen(Context& k);

// Draws the closing screen, or CLOSING_SCREEN, on the text screen the exit sequence has
// just set, then puts the cursor at row 20, column 0, below the box.
void show_closing_screen(Context& k);

} // namespace korvex
