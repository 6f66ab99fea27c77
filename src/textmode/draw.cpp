// SPDX-License-Identifier: MIT
// draw_crunched_screen: a crunched stream decoded into text memory.
#include "state/context.h"
#include "textmode/screen_codec.h"
#include "textmode/screens.h"

namespace korvex {

void draw_crunched_screen(Context& k, std::span<const std::uint8_t> stream, std::uint16_t length,
                          std::uint16_t offset) {
    screen::decode_crunched(
        stream, length, offset, [&](std::uint32_t position, std::uint16_t cell) {
            // The write position is never wrapped: a cell past the page is dropped
            // rather than landing back at the top of text memory.
            if (position < screen::SCREEN_BYTES)
                k.pc.text_write_cell(static_cast<std::uint16_t>(position), cell);
        });
}

} // namespace korvex
