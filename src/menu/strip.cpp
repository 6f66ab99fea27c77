// SPDX-License-Identifier: MIT
// The section strip's slides, the right-edge column and the four navigation
// markers.
#include "menu/strip.h"

#include "display/screen.h"
#include "state/context.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace korvex {

namespace {

// Moves the section strip over the screen and paints the column and markers beside it, writing to
// video memory one plane at a time. A slide waits for the retrace, repaints the background from
// the graphics sheet, shifts strip_top by the next step and draws the strip there. strip_top
// carries over between calls, so a slide starts where the last one ended.
constexpr std::array<std::uint16_t, 35> SLIDE_IN_STEPS = {
    1,  2,  3,  4,  5,  6,  8,  10, 10, 11, 13, 14, 15, 16, 16, 17, 17, 17,
    17, 16, 16, 15, 14, 13, 11, 10, 8,  6,  5,  3,  2,  1,  0,  0,  0};
// The slide-in steps in reverse order. Both tables add up to 322, so a slide out undoes a slide in
// exactly: from -300 to 22 and back.
constexpr std::array<std::uint16_t, 35> SLIDE_OUT_STEPS = {
    0,  0,  0,  1,  2,  3,  5,  6,  8,  10, 11, 13, 14, 15, 16, 16, 17, 17,
    17, 17, 16, 16, 15, 14, 13, 11, 10, 10, 8,  6,  5,  4,  3,  2,  1};

constexpr int STRIP_ROWS = 300;
constexpr int STRIP_COLUMN = 70; // byte column of the strip's left edge on screen
constexpr int COLUMN_LEFT = 69, COLUMN_BYTES = 11, COLUMN_BOTTOM = 339;
constexpr int MARKER_TOP = 360, MARKER_ROWS = 23, MARKER_SHEET_TOP = 377;

std::uint16_t offset(int row, int column) {
    return static_cast<std::uint16_t>(row * 80 + column);
}

// Copies sheet rows 0-299, byte columns from..from+count, to the strip's rows
// on screen, columns 70.., skipping the rows above the screen.
void paint_from_sheet(Context& k, int from, int count) {
    const std::uint8_t* sheet = k.buffers.graphics_sheet.data();
    // At strip_top -100 the first 100 sheet rows are skipped and 200 are painted from screen row
    // 0; at -300 nothing is left to paint.
    const int first = std::max(0, -k.strip.strip_top);
    if (first >= STRIP_ROWS) return;
    assert(k.strip.strip_top + STRIP_ROWS - 1 < 400);
    k.pc.vram_write_rows(offset(k.strip.strip_top + first, STRIP_COLUMN), sheet + first * 80 + from,
                         static_cast<std::size_t>(count),
                         static_cast<std::size_t>(STRIP_ROWS - first), 80);
}

void column(Context& k, std::uint8_t value) {
    select_plane(k, 2);
    for (int y = COLUMN_BOTTOM; y >= 0; --y) {
        k.pc.vram_fill(offset(y, COLUMN_LEFT), value, COLUMN_BYTES);
        // At detail level 3 the column grows one row per retrace, from the bottom up; the last
        // row, 0, needs no wait after it.
        if (k.detail_level == 3 && y != 0) wait_retrace(k);
    }
}

} // namespace

void slide_strip_in(Context& k) {
    select_plane(k, 1);
    for (const std::uint16_t d : SLIDE_IN_STEPS) {
        wait_retrace(k);
        erase_strip(k);
        k.strip.strip_top = static_cast<std::int16_t>(k.strip.strip_top + d);
        draw_strip(k);
    }
}

void slide_strip_out(Context& k) {
    select_plane(k, 1);
    for (const std::uint16_t d : SLIDE_OUT_STEPS) {
        wait_retrace(k);
        erase_strip(k);
        k.strip.strip_top = static_cast<std::int16_t>(k.strip.strip_top - d);
        draw_strip(k);
    }
}

// Selects no plane itself, and neither does erase_strip: the caller must have done so, as the
// slides do with plane 1.
void draw_strip(Context& k) {
    assert(k.menu.strip_offset % 8 == 0 && k.menu.strip_offset < 56);
    paint_from_sheet(k, k.menu.strip_offset, 8);
}

void erase_strip(Context& k) {
    paint_from_sheet(k, STRIP_COLUMN, 10);
}

void fill_column(Context& k) {
    column(k, 0xFF);
}

void clear_column(Context& k) {
    column(k, 0x00);
}

void show_marker(Context& k, Marker m) {
    select_plane(k, 0);
    const std::uint8_t* sheet = k.buffers.graphics_sheet.data();
    for (int row = 0; row < MARKER_ROWS; ++row) {
        std::uint8_t bytes[3];
        // The sheet's bits are inverted on the way. Marker value 2 reads sheet bytes 6 to 8 and
        // lands in screen bytes 33 to 35.
        for (int j = 0; j < 3; ++j)
            bytes[j] = static_cast<std::uint8_t>(~sheet[offset(MARKER_SHEET_TOP + row, 3 * m + j)]);
        k.pc.vram_write_block(offset(MARKER_TOP + row, 27 + 3 * m), bytes, 3);
    }
    // Plane 1 is put back for strip drawing that follows.
    select_plane(k, 1);
}

void blank_marker(Context& k, Marker m) {
    select_plane(k, 0);
    for (int row = 0; row < MARKER_ROWS; ++row)
        k.pc.vram_fill(offset(MARKER_TOP + row, 27 + 3 * m), 0xFF, 3);
    select_plane(k, 1);
}

} // namespace korvex
