// SPDX-License-Identifier: MIT
// The screen as text: what the reader shows, read back as a grid of 80x25
// character cells with colours, for front ends that show text instead of
// pixels (a terminal, a browser's accessible text, headless text output).
//
// The reader is a pure function of the VGA state (plane memory, palette
// registers and DAC in graphics mode; text memory in text mode) and the
// character generator's font. It knows the magazine's screen layout:
//
// Text mode (mode 03h): every cell is a Text cell with its own character
//   and attribute: foreground attr & 0Fh, background (attr >> 4) & 07h,
//   blink attr & 80h, the colours as the palette and DAC show them.
//
// Graphics mode: the screen is 25 rows of 8x16-pixel cells.
//   - Rows 0-20 carry the text: the menu and article text live in plane 1
//     of those rows, one glyph of the font per cell. A cell whose plane-1
//     bytes equal a glyph is a Text cell of that glyph: its foreground is
//     the colour the glyph's pixels show (the text colour over the
//     picture), its background the colour the other pixels show most.
//   - The highlight bar is the glyphs of one row inverted in plane 1,
//     byte columns 14-59. It is found as that run of 46 inverted cells as a
//     whole (a cell alone cannot tell: an inverted blank is the full block
//     DBh, and B0h/B2h, DCh/DFh and DDh/DEh invert into each other). Its
//     cells are Bar cells: the glyph that the inversion shows, to be drawn
//     in reverse video (foreground and background given as for a Text
//     cell, uninverted). At most one row holds the bar.
//   - Byte columns 69-79 of rows 0-20 where the column band stands behind
//     them (plane 2 all set, as while a menu page is shown) hold the
//     section strip: Graphics cells, even where a strip cell happens to
//     equal a glyph.
//   - Every other cell (the strip, the markers, the picture, the bottom
//     rows 21-24, anything in rows 0-20 that is no glyph) is a Graphics
//     cell: foreground the colour its upper 8 pixel rows show most,
//     background that of its lower 8, so that a half block (U+2580) drawn
//     in those colours gives a coarse picture.
//
// Characters are Unicode by the magazine's own code page (the font's
// redrawn places, e.g. 93h ő, A9h “; util/codepage.h), the code page 437
// pictures where it names none; the blank glyphs (00h, 20h, 7Fh, FFh) are
// spaces, and so is every Graphics cell.
#pragma once

#include "platform/pc.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace korvex::host {

// A colour on the 0-255 scale (6-bit DAC values widened as render.h does).
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

enum class CellKind : std::uint8_t {
    Text,     // a character on its background
    Bar,      // a character of the highlight bar: drawn in reverse video
    Graphics, // picture: fg the upper half's colour, bg the lower half's
};

struct ScreenCell {
    char32_t ch = U' ';    // the character shown; U' ' for Graphics cells
    std::uint8_t code = 0; // its byte in the font (Text and Bar cells)
    CellKind kind = CellKind::Graphics;
    bool blink = false; // text mode: the attribute's blink bit
    Rgb fg, bg;
    bool operator==(const ScreenCell&) const = default;
};

struct ScreenText {
    static constexpr int COLUMNS = 80;
    static constexpr int ROWS = 25;

    bool text_mode = false;
    // The text cursor (text mode), or -1, -1 when it is hidden or off the
    // screen. Graphics mode has none.
    int cursor_row = -1, cursor_column = -1;
    std::array<ScreenCell, COLUMNS * ROWS> cells{};

    ScreenCell& at(int row, int column) { return cells[row * COLUMNS + column]; }
    const ScreenCell& at(int row, int column) const { return cells[row * COLUMNS + column]; }
    bool operator==(const ScreenText&) const = default;

    // The 25 rows as UTF-8, each with its trailing spaces removed and ended
    // by a line feed: what a script or a screen reader reads.
    std::string plain() const;
    // One row of plain().
    std::string row_text(int row) const;
};

// The text rows of the graphics screen, the bar's columns and the strip's.
inline constexpr int TEXT_ROWS = 21;
inline constexpr int BAR_FIRST_COLUMN = 14, BAR_LAST_COLUMN = 59;
inline constexpr int STRIP_FIRST_COLUMN = 69;

// Reads the screen as the VGA state shows it. `font` is the character
// generator's 256 glyphs of 16 bytes (display/font.h).
ScreenText read_screen_text(const VgaState& vga, std::span<const std::uint8_t, 4096> font);

} // namespace korvex::host
