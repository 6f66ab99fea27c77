// SPDX-License-Identifier: MIT
// The screen text (host/screen_text.h) painted on a terminal with escape
// sequences: characters with colours in the depth the terminal offers,
// sending only the cells that changed since the last paint.
//
// How each cell shows:
//   - Text cells: the character, foreground on background. A character in
//     its background's colour (text faded out) is a blank. Text-mode cells
//     with the blink bit blink.
//   - Bar cells: the character in reverse video.
//   - Graphics cells: with colours, the upper half block (U+2580) in the
//     cell's upper colour on its lower colour, a blank where they agree;
//     without colours (or with GraphicsCells::Blank) a blank.
// Without colours the text is the terminal's own colours; text-mode cells
// whose background is brighter than their foreground show in reverse.
// In text mode the terminal's cursor stands where the screen's does, shown
// while the screen's is (the BIOS hides it by moving it off the screen);
// in graphics mode it is hidden.
#pragma once

#include "host/screen_text.h"

#include <array>
#include <cstdint>
#include <string>

namespace korvex::terminal {

enum class ColourDepth : std::uint8_t { None, Ansi16, Palette256, TrueColour };
enum class GraphicsCells : std::uint8_t { Blocks, Blank };

// The colours a terminal offers, as its environment tells: none with
// NO_COLOR set and not empty, or TERM dumb or unset; 24-bit with COLORTERM
// truecolor or 24bit; 256 where TERM names 256 colours; else the 16.
ColourDepth colour_depth_from(const char* term, const char* colorterm, const char* no_color);
ColourDepth colour_depth_from_environment();

// The nearest of the 256-colour palette's 6x6x6 cube and grey ramp, and of
// the 16 standard colours (0-7 normal, 8-15 bright, in ANSI order).
int nearest_256(host::Rgb c);
int nearest_16(host::Rgb c);

// Sequences that take the terminal into and out of the reader's screen:
// the alternate screen, the cursor hidden, no line wrap, cleared.
std::string enter_screen_sequence();
std::string leave_screen_sequence();

class ScreenPainter {
  public:
    ScreenPainter(ColourDepth depth, GraphicsCells cells) : depth_(depth), cells_(cells) {}

    // Where the screen's top-left cell stands on the terminal (0-based).
    // Moving it forgets what the terminal shows.
    void set_origin(int row, int column);
    // How many of the screen's rows the terminal shows (from the top; 24 in
    // a terminal of 24 rows). Rows below are not painted, and the cursor is
    // hidden while it stands there.
    void set_rows(int rows);
    // The terminal's content is unknown (cleared, resized): the next paint
    // sends every cell.
    void invalidate() { known_ = false; }

    // Appends to `out` what brings the terminal from the last painted
    // screen to `screen` (nothing when no cell changed).
    void paint(const host::ScreenText& screen, std::string& out);

    ColourDepth depth() const { return depth_; }

  private:
    // A cell as the terminal shows it: the character and its rendition.
    struct Shown {
        char32_t ch = U' ';
        // Colour in the depth's terms; -1 the terminal's default; the
        // foreground of a blank is ANY (whatever the pen holds).
        std::int32_t fg = -1, bg = -1;
        bool reverse = false, blink = false;
        bool operator==(const Shown&) const = default;
    };
    static constexpr std::int32_t ANY = -2;
    Shown shown_of(const host::ScreenCell& cell, bool text_mode) const;
    std::int32_t colour(host::Rgb c) const;
    Shown shown_colours(const host::ScreenCell& cell, bool text_mode) const;
    void sgr(Shown want, std::string& out);

    ColourDepth depth_;
    GraphicsCells cells_;
    int origin_row_ = 0, origin_column_ = 0;
    int rows_ = host::ScreenText::ROWS;
    bool known_ = false;
    std::array<Shown, host::ScreenText::COLUMNS * host::ScreenText::ROWS> shown_{};
    // The rendition in effect on the terminal, while known.
    Shown pen_{};
    bool pen_known_ = false;
    // The terminal cursor as last left: shown, and where.
    bool cursor_shown_ = false;
    int cursor_row_ = -1, cursor_column_ = -1;
};

} // namespace korvex::terminal
