// SPDX-License-Identifier: MIT
// draw_glyph: one 8x16 glyph of the built-in font into TextPage at TextCursor.
#include "display/glyph.h"

#include "display/font.h"
#include "state/context.h"

#include <cassert>
#include <cstddef>

namespace korvex {

void draw_glyph(Context& k, std::uint8_t c) {
    auto& page = k.buffers.text_page;
    // 1280 = 16 pixel rows of 80 bytes: one text row.
    const std::size_t offset = std::size_t{k.cursor.row} * 1280 + k.cursor.column;
    assert(k.cursor.row <= 24 && k.cursor.column <= 79);
    const std::size_t glyph = std::size_t{c} * 16;
    if (offset + 80 * 15 < page.size()) {
        std::uint8_t* to = page.data() + offset;
        const std::uint8_t* rows = FONT.data() + glyph;
        for (std::size_t r = 0; r < 16; ++r) to[80 * r] = rows[r];
        return;
    }
    for (std::size_t r = 0; r < 16; ++r) {
        const std::size_t at = offset + 80 * r;
        // A cursor beyond the page would write past TextPage: drop those rows.
        if (at >= page.size()) break;
        page[at] = FONT[glyph + r];
    }
}

} // namespace korvex
