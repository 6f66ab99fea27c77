// Glyph rendering into TextPage.
#pragma once

#include <cstdint>

namespace korvex {

struct Context;

// Where draw_glyph draws: a text row (16 pixel rows) and a byte column (8 pixels).
struct TextCursor {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
};

// Puts glyph c into TextPage at TextCursor, replacing what was there.
// Callers keep the row at 20 or below and the column at 79 or below; the
// glyph is not clipped to its cell, but a pixel row that would fall past the
// end of TextPage is dropped. Does not move the cursor, wait or touch the screen.
void draw_glyph(Context& k, std::uint8_t c);

} // namespace korvex
