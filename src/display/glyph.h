// SPDX-License-Identifier: MIT
// Glyph rendering into TextPage.
#pragma once

#include "state/display.h"

#include <cstdint>

namespace korvex {

struct Context;

// Puts glyph c into TextPage at TextCursor, replacing what was there.
// Callers keep the row at 20 or below and the column at 79 or below; the
// glyph is not clipped to its cell, but a pixel row that would fall past the
// end of TextPage is dropped. Does not move the cursor, wait or touch the screen.
void draw_glyph(Context& k, std::uint8_t c);

} // namespace korvex
