// SPDX-License-Identifier: MIT
// The text screen as a terminal can show it: characters as UTF-8,
// attributes as ANSI colour escapes. Printed when the window
// closes after a normal end, so that the closing screen stands in the
// terminal with the shell prompt below it, as the DOS prompt stood below
// it on the PC.
#pragma once

#include "platform/pc.h"
#include "util/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::host {

namespace ansi_detail {

// Code page 437: the picture each byte shows, for the bytes that the
// built-in font's code page names no character for (or a control one).
// clang-format off
inline constexpr std::array<char16_t, 256> CP437 = {
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
    u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~', u'⌂',
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u' ',
};
// clang-format on

// The VGA's colour numbers run blue, green, red; ANSI's run red, green, blue.
inline int ansi_index(int vga) {
    return (vga & 1) << 2 | (vga & 2) | (vga & 4) >> 2;
}

inline bool is_blank(std::uint8_t c) {
    return c == 0x00 || c == 0x20 || c == 0xFF;
}

} // namespace ansi_detail

// The character that byte c shows on the screen: the built-in font's own
// (code page 437 with a few places redrawn, menu/codepage.h); where that
// names none, or a control character, code page 437's picture for the
// byte. The blank glyphs 00h, 7Fh and FFh are spaces.
inline char32_t screen_char(std::uint8_t c) {
    if (c == 0x00 || c == 0x7F || c == 0xFF) return U' ';
    if (const auto f = from_code_page(c); f && *f >= 0x20) return *f;
    return ansi_detail::CP437[c];
}

inline std::string screen_char_utf8(std::uint8_t c) {
    std::string s;
    append_utf8(s, screen_char(c));
    return s;
}

// How the text screen is printed on a terminal.
struct TerminalStyle {
    bool colour = true; // ANSI colour escapes
    int columns = 80;   // each row is cut to this many cells (1 to 80)
};

// The style a terminal asks for: no colours when NO_COLOR is set to
// anything but the empty string, or TERM is "dumb"; as many columns as the
// terminal has (`terminal_columns`, 0 when it cannot be asked), else as
// $COLUMNS says, at most 80. Each argument is the variable's value, or null.
inline TerminalStyle terminal_style(const char* no_color, const char* term, int terminal_columns,
                                    const char* columns_env) {
    TerminalStyle style;
    style.colour = !(no_color && *no_color) && !(term && std::string_view(term) == "dumb");
    int columns = terminal_columns;
    if (columns <= 0 && columns_env && *columns_env) {
        int n = 0;
        for (const char* p = columns_env; n >= 0 && *p; ++p)
            n = *p >= '0' && *p <= '9' ? std::min(n * 10 + (*p - '0'), 1000) : -1;
        columns = n;
    }
    if (columns > 0) style.columns = std::min(columns, 80);
    return style;
}

// Page 0 of the text screen, row by row, each ended by a reset and a new
// line. Attribute 07h is left to the terminal's own colours; others set
// foreground (bright colours 90-97), background and blink. Rows run to the
// last one with something visible on it, and at least to the row above the
// cursor, so that what is printed next lands where the cursor stood. Blanks
// that show only black at the end of a row are left out. Without colour,
// only the characters, with the blanks at the end of each row left out. A
// terminal narrower than 80 columns gets each row cut at its width, so that
// no row wraps onto the next line.
inline std::string ansi_text_screen(const VgaState& vga, const TerminalStyle& style = {}) {
    using namespace ansi_detail;
    auto visible = [&](int row, int col) {
        const std::uint8_t a = vga.text_attr(row, col);
        return !is_blank(vga.text_char(row, col)) || (style.colour && (a & 0x70) != 0);
    };
    int rows = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (visible(r, c)) rows = r + 1;
    if (vga.cursor_row < 25 && vga.cursor_column < 80) rows = std::max<int>(rows, vga.cursor_row);

    std::string out;
    for (int r = 0; r < rows; ++r) {
        int end = std::clamp(style.columns, 1, 80);
        while (end > 0 && !visible(r, end - 1)) --end;
        int current = 0x07;
        for (int c = 0; c < end; ++c) {
            const std::uint8_t a = style.colour ? vga.text_attr(r, c) : 0x07;
            if (a != current) {
                if (a == 0x07) {
                    out += "\x1b[0m";
                } else {
                    const int fg = a & 0x0F;
                    out += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + ansi_index(fg & 7)) +
                           ";" + std::to_string(40 + ansi_index((a >> 4) & 7)) +
                           (a & 0x80 ? ";5m" : "m");
                }
                current = a;
            }
            korvex::append_utf8(out, screen_char(vga.text_char(r, c)));
        }
        out += current == 0x07 ? "\n" : "\x1b[0m\n";
    }
    return out;
}

} // namespace korvex::host
