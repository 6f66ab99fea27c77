// SPDX-License-Identifier: MIT
// The screen read back as character cells: glyph matching against the font
// in plane 1, the highlight bar as one run of inverted glyphs, colours from
// the palette and DAC.
#include "host/screen_text.h"

#include "host/ansi_screen.h"
#include "platform/render.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace korvex::host {

namespace {

using Glyph = std::array<std::uint8_t, 16>;

// The font's glyphs, sorted for lookup by their bytes. Where glyphs are
// alike, the lowest code wins (8Ch for Í), except that the blank is 20h.
class GlyphIndex {
  public:
    explicit GlyphIndex(std::span<const std::uint8_t, 4096> font) {
        entries_.reserve(256);
        for (int c = 0; c < 256; ++c) {
            Entry e;
            std::memcpy(e.bytes.data(), font.data() + 16 * c, 16);
            e.code = static_cast<std::uint8_t>(c);
            e.rank = c == 0x20 ? -1 : c;
            entries_.push_back(e);
        }
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.bytes != b.bytes ? a.bytes < b.bytes : a.rank < b.rank;
        });
    }
    std::optional<std::uint8_t> find(const Glyph& g) const {
        const auto it =
            std::lower_bound(entries_.begin(), entries_.end(), g,
                             [](const Entry& e, const Glyph& v) { return e.bytes < v; });
        if (it == entries_.end() || it->bytes != g) return std::nullopt;
        return it->code;
    }

  private:
    struct Entry {
        Glyph bytes{};
        std::uint8_t code = 0;
        int rank = 0;
    };
    std::vector<Entry> entries_;
};

class GraphicsReader {
  public:
    explicit GraphicsReader(const VgaState& vga) : vga_(vga) {
        repeat_ = (vga.max_scan_line & 0x1F) + 1;
        for (int s = 0; s < 16; ++s) {
            const DacColour& c = vga.dac[colour_register_of(vga, s)];
            colour_[s] = {widen_dac(c.r), widen_dac(c.g), widen_dac(c.b)};
        }
    }

    std::uint8_t byte(int plane, int row, int column, int r) const {
        const std::size_t y = static_cast<std::size_t>(row * 16 + r) / repeat_;
        return vga_.planes[plane][(y * 80 + column) & 0xFFFF];
    }
    Glyph plane_cell(int plane, int row, int column) const {
        Glyph g;
        for (int r = 0; r < 16; ++r) g[r] = byte(plane, row, column, r);
        return g;
    }
    // The 4-bit value of each of the cell's pixel rows r0..r1-1, counted
    // into two histograms by whether `mask`'s bit for the pixel is set.
    void count(int row, int column, int r0, int r1, const Glyph* mask, std::array<int, 16>& on,
               std::array<int, 16>& off) const {
        for (int r = r0; r < r1; ++r) {
            const std::uint8_t p0 = byte(0, row, column, r), p1 = byte(1, row, column, r),
                               p2 = byte(2, row, column, r), p3 = byte(3, row, column, r);
            for (int i = 0; i < 8; ++i) {
                const int bit = 0x80 >> i;
                const int s = ((p0 & bit) ? 1 : 0) | ((p1 & bit) ? 2 : 0) | ((p2 & bit) ? 4 : 0) |
                              ((p3 & bit) ? 8 : 0);
                if (mask && ((*mask)[r] & bit))
                    ++on[s];
                else
                    ++off[s];
            }
        }
    }
    Rgb colour(int s) const { return colour_[s & 15]; }

  private:
    const VgaState& vga_;
    int repeat_ = 1;
    std::array<Rgb, 16> colour_{};
};

// The most frequent value; -1 when nothing was counted.
int most(const std::array<int, 16>& h) {
    int best = -1, n = 0;
    for (int s = 0; s < 16; ++s)
        if (h[s] > n) best = s, n = h[s];
    return best;
}

Glyph inverted(const Glyph& g) {
    Glyph v;
    for (int r = 0; r < 16; ++r) v[r] = static_cast<std::uint8_t>(~g[r]);
    return v;
}

bool all_set(const Glyph& g) {
    return std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// A character cell of `glyph` (the glyph's pixels as plane 1 would hold
// them uninverted): `ink_on` tells whether its pixels are the ones with
// plane 1 set (a Text cell) or clear (a Bar cell).
ScreenCell glyph_cell(const GraphicsReader& g, int row, int column, std::uint8_t code,
                      const Glyph& glyph, bool ink_on, CellKind kind) {
    std::array<int, 16> on{}, off{};
    g.count(row, column, 0, 16, &glyph, on, off);
    // The picture under the text is the pixel value without plane 1's bit.
    std::array<int, 16> under{};
    for (int s = 0; s < 16; ++s) under[s & ~2] += on[s] + off[s];
    const int ink_seen = most(on);
    const int paper_seen = most(off);
    const int picture = most(under);
    ScreenCell c;
    c.kind = kind;
    c.code = code;
    c.ch = screen_char(code);
    // Text colour: the glyph's pixels with plane 1 set; paper: the others
    // without. A Bar cell has them the other way round on the screen; a
    // blank glyph's ink is what text over its picture would show.
    const int ink = (ink_on ? (ink_seen >= 0 ? ink_seen : picture) : picture) | 2;
    int paper = ink_on ? (paper_seen >= 0 ? paper_seen : picture) : picture;
    paper &= ~2;
    c.fg = g.colour(ink);
    c.bg = g.colour(paper);
    return c;
}

ScreenCell graphics_cell(const GraphicsReader& g, int row, int column) {
    std::array<int, 16> top{}, bottom{}, unused{};
    g.count(row, column, 0, 8, nullptr, unused, top);
    g.count(row, column, 8, 16, nullptr, unused, bottom);
    ScreenCell c;
    c.kind = CellKind::Graphics;
    c.fg = g.colour(most(top));
    c.bg = g.colour(most(bottom));
    return c;
}

void read_graphics(const VgaState& vga, std::span<const std::uint8_t, 4096> font, ScreenText& out) {
    const GraphicsReader g(vga);
    const GlyphIndex index(font);

    // Rows 0-20: what each cell of plane 1 holds as it stands and inverted.
    std::array<std::array<std::optional<std::uint8_t>, 80>, TEXT_ROWS> plain{}, inv{};
    std::array<std::array<bool, 80>, TEXT_ROWS> full{};
    for (int row = 0; row < TEXT_ROWS; ++row)
        for (int col = 0; col < 80; ++col) {
            const Glyph p = g.plane_cell(1, row, col);
            plain[row][col] = index.find(p);
            inv[row][col] = index.find(inverted(p));
            full[row][col] = all_set(p);
        }

    // The bar: a row whose columns 14-59 all read as inverted glyphs. A row
    // that also reads as plain glyphs throughout (only glyphs that invert
    // into each other) is taken only when it is an inverted blank row.
    int bar = -1, blank_bar = -1;
    for (int row = 0; row < TEXT_ROWS && bar < 0; ++row) {
        bool all_inverted = true, all_plain = true, all_full = true;
        for (int col = BAR_FIRST_COLUMN; col <= BAR_LAST_COLUMN; ++col) {
            all_inverted = all_inverted && inv[row][col].has_value();
            all_plain = all_plain && plain[row][col].has_value();
            all_full = all_full && full[row][col];
        }
        if (!all_inverted) continue;
        if (!all_plain)
            bar = row;
        else if (all_full && blank_bar < 0)
            blank_bar = row;
    }
    if (bar < 0) bar = blank_bar;

    for (int row = 0; row < ScreenText::ROWS; ++row)
        for (int col = 0; col < ScreenText::COLUMNS; ++col) {
            ScreenCell& cell = out.at(row, col);
            if (row >= TEXT_ROWS) {
                cell = graphics_cell(g, row, col);
                continue;
            }
            if (row == bar && col >= BAR_FIRST_COLUMN && col <= BAR_LAST_COLUMN) {
                const std::uint8_t code = *inv[row][col];
                Glyph glyph;
                std::memcpy(glyph.data(), font.data() + 16 * code, 16);
                cell = glyph_cell(g, row, col, code, glyph, false, CellKind::Bar);
                continue;
            }
            if (col >= STRIP_FIRST_COLUMN && all_set(g.plane_cell(2, row, col))) {
                cell = graphics_cell(g, row, col);
                continue;
            }
            if (const auto code = plain[row][col]) {
                Glyph glyph;
                std::memcpy(glyph.data(), font.data() + 16 * *code, 16);
                cell = glyph_cell(g, row, col, *code, glyph, true, CellKind::Text);
                continue;
            }
            cell = graphics_cell(g, row, col);
        }
}

void read_text(const VgaState& vga, ScreenText& out) {
    auto colour = [&](int s) {
        const DacColour& c = vga.dac[colour_register_of(vga, s)];
        return Rgb{widen_dac(c.r), widen_dac(c.g), widen_dac(c.b)};
    };
    for (int row = 0; row < ScreenText::ROWS; ++row)
        for (int col = 0; col < ScreenText::COLUMNS; ++col) {
            const std::uint8_t ch = vga.text_char(row, col);
            const std::uint8_t attr = vga.text_attr(row, col);
            ScreenCell& cell = out.at(row, col);
            cell.kind = CellKind::Text;
            cell.code = ch;
            cell.ch = screen_char(ch);
            cell.blink = (attr & 0x80) != 0;
            cell.fg = colour(attr & 0x0F);
            cell.bg = colour((attr >> 4) & 0x07);
        }
    if (vga.cursor_row < ScreenText::ROWS && vga.cursor_column < ScreenText::COLUMNS) {
        out.cursor_row = vga.cursor_row;
        out.cursor_column = vga.cursor_column;
    }
}

} // namespace

ScreenText read_screen_text(const VgaState& vga, std::span<const std::uint8_t, 4096> font) {
    ScreenText out;
    out.text_mode = vga.mode == 0x03;
    if (out.text_mode)
        read_text(vga, out);
    else
        read_graphics(vga, font, out);
    return out;
}

std::string ScreenText::row_text(int row) const {
    std::string s;
    int end = COLUMNS;
    while (end > 0 && at(row, end - 1).ch == U' ') --end;
    for (int col = 0; col < end; ++col) korvex::append_utf8(s, at(row, col).ch);
    return s;
}

std::string ScreenText::plain() const {
    std::string s;
    for (int row = 0; row < ROWS; ++row) {
        s += row_text(row);
        s += '\n';
    }
    return s;
}

} // namespace korvex::host
