// SPDX-License-Identifier: MIT
// Painting the screen text on a terminal: colours in its depth, changed
// cells only.
#include "backends/terminal/terminal_screen.h"

#include "util/codepage.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace korvex::terminal {

namespace {

// The 16 standard colours as xterm shows them, in ANSI order.
constexpr host::Rgb ANSI16[16] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Squared and weighted, with green counting most. The result only serves to compare colours, so no
// root is taken; its largest value, 9 * 255 * 255 = 585,225, fits an int.
int distance(host::Rgb a, host::Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Runs from 0 to 2550, ten times the usual scale, which does not matter as values are only
// compared with each other.
int luminance(host::Rgb c) {
    return 3 * c.r + 6 * c.g + c.b;
}

// Characters that every terminal draws one cell wide; after another the
// cursor's place is not trusted.
bool narrow(char32_t c) {
    // The last range holds U+2580, the half block of graphics cells, so a run of them needs no
    // cursor moves between.
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x2000) || (c >= 0x2190 && c < 0x2200) ||
           (c >= 0x2500 && c < 0x25A0);
}

// Twelve bytes hold the longest 32-bit value, -2147483648, and its end mark.
void append_number(std::string& out, int n) {
    char buf[12];
    const int len = std::snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, static_cast<std::size_t>(len));
}

} // namespace

// The order decides: a non-empty NO_COLOR wins over everything, and an empty or "dumb" TERM over
// COLORTERM. TERM=xterm-256color gives Palette256 alone but TrueColour with COLORTERM=truecolor;
// plain xterm gives Ansi16. Null stands for an unset variable.
ColourDepth colour_depth_from(const char* term, const char* colorterm, const char* no_color) {
    if (no_color && *no_color) return ColourDepth::None;
    const std::string_view t = term ? term : "";
    if (t.empty() || t == "dumb") return ColourDepth::None;
    const std::string_view ct = colorterm ? colorterm : "";
    if (ct == "truecolor" || ct == "24bit") return ColourDepth::TrueColour;
    if (t.find("256color") != std::string_view::npos) return ColourDepth::Palette256;
    return ColourDepth::Ansi16;
}

ColourDepth colour_depth_from_environment() {
    return colour_depth_from(std::getenv("TERM"), std::getenv("COLORTERM"),
                             std::getenv("NO_COLOR"));
}

// Tries the nearest colour of the 6x6x6 cube (16 to 231) and the nearest grey of the ramp (232 to
// 255), and takes the closer, the cube on a tie. Entries 0 to 15 are not used, as terminals let
// their users change them. For 128,128,128 the cube offers 135,135,135 and the ramp exactly 128,
// so the result is 244.
int nearest_256(host::Rgb c) {
    static constexpr int LEVELS[6] = {0, 95, 135, 175, 215, 255};
    auto level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(LEVELS[i] - v) < std::abs(LEVELS[best] - v)) best = i;
        return best;
    };
    const int r = level(c.r), g = level(c.g), b = level(c.b);
    const host::Rgb cube{static_cast<std::uint8_t>(LEVELS[r]), static_cast<std::uint8_t>(LEVELS[g]),
                         static_cast<std::uint8_t>(LEVELS[b])};
    // The ramp runs from 8 to 238 in steps of 10; adding 5 rounds to the nearest step. White gives
    // 25, held to 23, and then loses to the cube's own white, 231.
    int grey = ((c.r + c.g + c.b) / 3 - 8 + 5) / 10;
    grey = grey < 0 ? 0 : grey > 23 ? 23 : grey;
    const auto gv = static_cast<std::uint8_t>(8 + 10 * grey);
    const host::Rgb ramp{gv, gv, gv};
    return distance(c, ramp) < distance(c, cube) ? 232 + grey : 16 + 36 * r + 6 * g + b;
}

// On a tie the lower index stays. 170,0,0 is 3675 from entry 1 and 86,700 from black, so it
// becomes 1.
int nearest_16(host::Rgb c) {
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (distance(c, ANSI16[i]) < distance(c, ANSI16[best])) best = i;
    return best;
}

// Takes the alternate screen, hides the cursor and turns off line wrap, so that a character in the
// last column does not carry the cursor to a new line.
std::string enter_screen_sequence() {
    return "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
}

// Undoes enter_screen_sequence; leaving the alternate screen comes last and brings back what the
// terminal showed before.
std::string leave_screen_sequence() {
    return "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
}

// The count is held within 0 and ROWS, which keeps paint inside shown_. A changed count makes the
// next paint a full one.
void ScreenPainter::set_rows(int rows) {
    rows = rows < 0 ? 0 : rows > host::ScreenText::ROWS ? host::ScreenText::ROWS : rows;
    if (rows != rows_) known_ = false;
    rows_ = rows;
}

// At a new origin every cell lands elsewhere, so comparing with shown_ would mean nothing and the
// next paint must be full.
void ScreenPainter::set_origin(int row, int column) {
    if (row != origin_row_ || column != origin_column_) known_ = false;
    origin_row_ = row;
    origin_column_ = column;
}

// The number's meaning depends on the depth: a palette index, or red, green and blue packed as
// 0xRRGGBB (255,128,0 is 0xFF8000). -1 is the terminal's own default colour, which sgr writes as
// 39 or 49.
std::int32_t ScreenPainter::colour(host::Rgb c) const {
    switch (depth_) {
    case ColourDepth::None:
        return -1;
    case ColourDepth::Ansi16:
        return nearest_16(c);
    case ColourDepth::Palette256:
        return nearest_256(c);
    case ColourDepth::TrueColour:
        return c.r << 16 | c.g << 8 | c.b;
    }
    return -1;
}

ScreenPainter::Shown ScreenPainter::shown_of(const host::ScreenCell& cell, bool text_mode) const {
    Shown s = shown_colours(cell, text_mode);
    // A blank shows no foreground, so blanks that differ only there count as equal and are not
    // sent again. A reversed blank does show it, as its background, and keeps the real colour.
    if (s.ch == U' ' && !s.reverse) s.fg = ANY;
    return s;
}

ScreenPainter::Shown ScreenPainter::shown_colours(const host::ScreenCell& cell,
                                                  bool text_mode) const {
    Shown s;
    if (cell.kind == host::CellKind::Graphics) {
        if (depth_ == ColourDepth::None) return s;
        const std::int32_t top = colour(cell.fg), bottom = colour(cell.bg);
        // One colour is enough here, so the cell goes out as a blank with a background. The test
        // is made after the reduction to the depth, so two close colours may become one.
        if (cells_ == GraphicsCells::Blank || top == bottom) {
            s.bg = cells_ == GraphicsCells::Blank ? bottom : top;
            return s;
        }
        // The upper half block draws its top half in the foreground and leaves the bottom half to
        // the background, giving two colours in one cell.
        s.ch = U'\u2580';
        s.fg = top;
        s.bg = bottom;
        return s;
    }
    // Text in its own background colour is invisible on the PC; without colours it would appear,
    // so a blank takes its place.
    s.ch = cell.fg == cell.bg ? U' ' : cell.ch;
    s.reverse = cell.kind == host::CellKind::Bar;
    s.blink = cell.blink;
    if (depth_ == ColourDepth::None) {
        // Without colours, reverse video stands for a background lighter than the text. It is
        // toggled, so a bar that is already reversed turns back to normal.
        if (text_mode && luminance(cell.bg) > luminance(cell.fg)) s.reverse = !s.reverse;
        return s;
    }
    s.fg = colour(cell.fg);
    s.bg = colour(cell.bg);
    return s;
}

// Sends only the attributes that differ from pen_, what the terminal was last told. An ANY
// foreground takes the pen's and so causes no change. The early return also ensures that a
// parameter follows: an empty ESC [m would reset everything.
void ScreenPainter::sgr(Shown want, std::string& out) {
    if (want.fg == ANY) want.fg = pen_known_ ? pen_.fg : -1;
    if (pen_known_ && want.fg == pen_.fg && want.bg == pen_.bg && want.reverse == pen_.reverse &&
        want.blink == pen_.blink)
        return;
    std::string p;
    auto add = [&](const char* s) {
        if (!p.empty()) p += ';';
        p += s;
    };
    auto add_colour = [&](std::int32_t c, bool fg) {
        if (!p.empty()) p += ';';
        if (c < 0) {
            p += fg ? "39" : "49";
        } else if (depth_ == ColourDepth::TrueColour) {
            p += fg ? "38;2;" : "48;2;";
            append_number(p, c >> 16);
            p += ';';
            append_number(p, (c >> 8) & 0xFF);
            p += ';';
            append_number(p, c & 0xFF);
        } else if (depth_ == ColourDepth::Palette256) {
            p += fg ? "38;5;" : "48;5;";
            append_number(p, c);
        } else {
            // Colours 0 to 7 are 30 to 37, the bright ones 90 to 97, and backgrounds 10 higher:
            // foreground 9 gives 30 + 1 + 60 = 91, background 4 gives 44.
            append_number(p, (fg ? 30 : 40) + (c & 7) + (c >= 8 ? 60 : 0));
        }
    };
    // The reset must come first in the list, as it would undo any parameter before it; the
    // comparisons below then start from a plain pen.
    if (!pen_known_) {
        add("0");
        pen_ = Shown{};
    }
    if (want.fg != pen_.fg) add_colour(want.fg, true);
    if (want.bg != pen_.bg) add_colour(want.bg, false);
    if (want.reverse != pen_.reverse) add(want.reverse ? "7" : "27");
    if (want.blink != pen_.blink) add(want.blink ? "5" : "25");
    out += "\x1b[";
    out += p;
    out += 'm';
    pen_ = want;
    // The pen describes attributes only, so no character is kept in it.
    pen_.ch = U' ';
    pen_known_ = true;
}

void ScreenPainter::paint(const host::ScreenText& screen, std::string& out) {
    const bool all = !known_;
    const std::size_t before = out.size();
    pen_known_ = false;             // whatever wrote to the terminal since, the pen is set afresh
    int cur_row = -1, cur_col = -1; // where the terminal's cursor stands, if known
    for (int row = 0; row < rows_; ++row)
        for (int col = 0; col < host::ScreenText::COLUMNS; ++col) {
            const Shown want = shown_of(screen.at(row, col), screen.text_mode);
            Shown& have = shown_[row * host::ScreenText::COLUMNS + col];
            if (!all && want == have) continue;
            // Neighbouring changed cells share one cursor move. With the origin at 7,10, changes
            // at row 3, columns 10 to 12 send ESC [11;21H once, then three characters.
            if (row != cur_row || col != cur_col) {
                out += "\x1b[";
                append_number(out, origin_row_ + row + 1);
                out += ';';
                append_number(out, origin_column_ + col + 1);
                out += 'H';
            }
            sgr(want, out);
            korvex::append_utf8(out, want.ch);
            have = want;
            cur_row = row;
            // After a character of uncertain width the column is unknown, and -1 makes the next
            // changed cell place the cursor itself.
            cur_col = narrow(want.ch) ? col + 1 : -1;
        }
    // With 24 rows shown, a cursor on row 24 is outside the painted area and is hidden.
    const bool cursor = screen.text_mode && screen.cursor_row >= 0 && screen.cursor_row < rows_;
    // Painting cells drags the terminal's cursor along, so after any output it must be put back
    // even if the program's cursor stayed.
    const bool moved =
        cursor && (screen.cursor_row != cursor_row_ || screen.cursor_column != cursor_column_ ||
                   out.size() != before || all);
    if (moved) {
        out += "\x1b[";
        append_number(out, origin_row_ + screen.cursor_row + 1);
        out += ';';
        append_number(out, origin_column_ + screen.cursor_column + 1);
        out += 'H';
    }
    // Sent after the move, so that the cursor appears in its proper place.
    if (cursor != cursor_shown_ || (all && cursor)) out += cursor ? "\x1b[?25h" : "\x1b[?25l";
    cursor_shown_ = cursor;
    cursor_row_ = screen.cursor_row;
    cursor_column_ = screen.cursor_column;
    known_ = true;
}

} // namespace korvex::terminal
