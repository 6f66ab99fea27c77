// SPDX-License-Identifier: MIT
// decode_picture (the packed backdrop straight into the four planes, as the
// reader always drew it) and draw_backdrop.
#include "display/picture.h"

#include "display/palette.h"
#include "display/screen.h"
#include "menu/strip.h"
#include "state/context.h"

#include <algorithm>
#include <cstdint>

namespace korvex {

void decode_picture(Context& k, std::span<const std::uint8_t> packed) {
    constexpr std::size_t ROW = 80, SCREEN_END = 32'000;
    std::size_t in = 4; // the header is never read
    std::size_t o = 0, left = ROW;
    int plane = 3;     // the plane cycle's state
    int selected = -1; // the plane this decode selected last; -1: the entry's selection
    bool stopped = false;

    while (o < SCREEN_END) {
        if (in >= packed.size()) {
            stopped = true;
            break;
        }
        const auto count = static_cast<std::int8_t>(packed[in++]);
        const auto at = static_cast<std::uint16_t>(o);
        std::size_t n = 0;
        if (count >= 0) {
            // Literal: count + 1 bytes as they stand. The part past the row's
            // end is skipped, so that the next run is read where it begins.
            const std::size_t run = static_cast<std::size_t>(count) + 1;
            const std::size_t there = std::min(run, packed.size() - in);
            n = std::min(there, left);
            if (n > 0) k.pc.vram_write_block(at, packed.data() + in, n);
            in += there;
            if (there < run) {
                stopped = true;
                break;
            }
        } else {
            // Repeat: the next byte 1 - count times (2 to 129).
            if (in >= packed.size()) {
                stopped = true;
                break;
            }
            const std::size_t run = static_cast<std::size_t>(1 - count);
            n = std::min(run, left);
            k.pc.vram_fill(at, packed[in++], n);
        }
        o += n;
        left -= n;
        if (left > 0) continue;

        // Row end: the four rows of a group go to planes 3, 0, 1 and 2 of
        // one screen row; only after plane 2 does the next screen row begin.
        left = ROW;
        plane = (plane + 1) & 3;
        select_plane(k, plane);
        selected = plane;
        if (plane != 3) o -= ROW;
    }
    // A stream cut short still leaves plane 3 selected, as a whole one does.
    if (stopped && selected != 3) select_plane(k, 3);
}

void draw_backdrop(Context& k) {
    const auto& b = k.buffers;
    const std::size_t length = std::min(b.backdrop_length, b.backdrop_picture.size());
    decode_picture(k, std::span<const std::uint8_t>(b.backdrop_picture.data(), length));
    show_marker(k, page_forward);
    show_marker(k, row_down);
    set_palette(k, START_PALETTE);
}

} // namespace korvex
