// SPDX-License-Identifier: MIT
// A small bitmap with the drawing operations the sample issue's art is made
// with.
#include "tools/art/art.h"

#include "display/font.h"

#include <algorithm>
#include <cassert>

namespace korvex::art {

// Two pixel grids and the operations on them: a one-bit bitmap for shapes and lettering, and a
// screen-sized canvas of colour numbers that shapes are stamped onto in one colour. Lettering
// starts as font cells, is joined into a line with the blank sides trimmed off, and can then be
// enlarged, turned or thickened, each of these returning a new bitmap. Reads outside a bitmap give
// clear and writes outside either grid are dropped, so neighbour lookups and shapes that overhang
// an edge need no special cases. Reading the canvas is stricter and asserts that the position is
// on it.
Bitmap::Bitmap(int w, int h)
    : width(w), height(h), bits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}

bool Bitmap::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return bits[static_cast<std::size_t>(y) * width + x] != 0;
}

void Bitmap::set(int x, int y, bool on) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    bits[static_cast<std::size_t>(y) * width + x] = on ? 1 : 0;
}

// Copies set pixels only, so clear pixels of b leave what is already here.
void Bitmap::stamp(const Bitmap& b, int x, int y) {
    for (int j = 0; j < b.height; ++j)
        for (int i = 0; i < b.width; ++i)
            if (b.get(i, j)) set(x + i, y + j);
}

std::uint8_t Canvas::at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < SCREEN_W && y < SCREEN_H);
    return colour[static_cast<std::size_t>(y) * SCREEN_W + x];
}

void Canvas::put(int x, int y, int c) {
    // Checked before clipping, so a bad colour number is caught even when the pixel is off the
    // canvas.
    assert(c >= 0 && c < 16);
    if (x < 0 || y < 0 || x >= SCREEN_W || y >= SCREEN_H) return;
    colour[static_cast<std::size_t>(y) * SCREEN_W + x] = static_cast<std::uint8_t>(c);
}

// Both corners are included: x0 = 3, x1 = 5 paints three columns. A right or bottom edge before
// its opposite paints nothing.
void Canvas::fill(int x0, int y0, int x1, int y1, int c) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) put(x, y, c);
}

void Canvas::stamp(const Bitmap& b, int x, int y, int c) {
    for (int j = 0; j < b.height; ++j)
        for (int i = 0; i < b.width; ++i)
            if (b.get(i, j)) put(x + i, y + j, c);
}

Bitmap glyph(std::uint8_t c) {
    Bitmap g(8, 16);
    for (int r = 0; r < 16; ++r) {
        const std::uint8_t row =
            FONT[static_cast<std::size_t>(c) * 16 + static_cast<std::size_t>(r)];
        // Bit 7 is the leftmost pixel: a row of 0x80 sets only x = 0.
        for (int x = 0; x < 8; ++x) g.set(x, r, (row >> (7 - x)) & 1);
    }
    return g;
}

// Works in two passes, because the bitmap's width must be known before it is made: the first finds
// each glyph's inked columns and adds up the width, the second copies them. Ink is looked for only
// in the chosen rows.
Bitmap text_line(std::string_view text, int letter_gap, int space_width, int first_row, int rows) {
    struct Piece {
        Bitmap g;
        int left = 0, right = -1; // ink columns; right < left for a space
    };
    std::vector<Piece> pieces;
    int width = 0;
    for (const char ch : text) {
        Piece p{glyph(static_cast<std::uint8_t>(ch))};
        if (ch != ' ') {
            // Starts right of the cell so that min works. A glyph without ink in these rows keeps
            // left 8 and right -1, and is then spaced like a blank.
            p.left = 8;
            for (int x = 0; x < 8; ++x)
                for (int y = first_row; y < first_row + rows; ++y)
                    if (p.g.get(x, y)) {
                        p.left = std::min(p.left, x);
                        p.right = std::max(p.right, x);
                    }
        }
        if (!pieces.empty()) width += letter_gap;
        width += p.right >= p.left ? p.right - p.left + 1 : space_width;
        pieces.push_back(std::move(p));
    }
    Bitmap out(width, rows);
    int x = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        // Must advance exactly as the width sum above did, or the last letters would be clipped.
        if (i > 0) x += letter_gap;
        if (p.right < p.left) {
            x += space_width;
            continue;
        }
        for (int gx = p.left; gx <= p.right; ++gx)
            for (int y = 0; y < rows; ++y) out.set(x + gx - p.left, y, p.g.get(gx, first_row + y));
        x += p.right - p.left + 1;
    }
    return out;
}

// Doubles the size while smoothing diagonals. A corner takes its two adjoining neighbours' value
// when they agree and each differs from the neighbour opposite it. With a clear pixel set above
// and to the left but clear right and below, only the top-left output pixel becomes set.
Bitmap scale2x(const Bitmap& b) {
    Bitmap out(b.width * 2, b.height * 2);
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const bool p = b.get(x, y);
            const bool a = b.get(x, y - 1), c = b.get(x - 1, y), d = b.get(x + 1, y),
                       e = b.get(x, y + 1);
            out.set(2 * x, 2 * y, (c == a && c != e && a != d) ? a : p);
            out.set(2 * x + 1, 2 * y, (a == d && a != c && d != e) ? d : p);
            out.set(2 * x, 2 * y + 1, (e == c && e != d && c != a) ? c : p);
            out.set(2 * x + 1, 2 * y + 1, (d == e && d != a && e != c) ? e : p);
        }
    }
    return out;
}

Bitmap scale3x(const Bitmap& b) {
    Bitmap out(b.width * 3, b.height * 3);
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            // A B C / D E F / G H I around E.
            const bool A = b.get(x - 1, y - 1), B = b.get(x, y - 1), C = b.get(x + 1, y - 1);
            const bool D = b.get(x - 1, y), E = b.get(x, y), F = b.get(x + 1, y);
            const bool G = b.get(x - 1, y + 1), H = b.get(x, y + 1), I = b.get(x + 1, y + 1);
            bool o[9];
            // Each flag says that the two neighbours at one corner agree and an edge runs across
            // it. Corners use one flag; edge middles use the two beside them, and also need E to
            // differ from the far diagonal.
            const bool db = D == B && B != F && D != H;
            const bool bf = B == F && B != D && F != H;
            const bool dh = D == H && D != B && H != F;
            const bool hf = H == F && D != H && B != F;
            o[0] = db ? D : E;
            o[1] = ((db && E != C) || (bf && E != A)) ? B : E;
            o[2] = bf ? F : E;
            o[3] = ((db && E != G) || (dh && E != A)) ? D : E;
            o[4] = E;
            o[5] = ((bf && E != I) || (hf && E != C)) ? F : E;
            o[6] = dh ? D : E;
            o[7] = ((dh && E != I) || (hf && E != G)) ? H : E;
            o[8] = hf ? F : E;
            for (int k = 0; k < 9; ++k) out.set(3 * x + k % 3, 3 * y + k / 3, o[k]);
        }
    }
    return out;
}

// The old bottom row becomes the left column, and width and height swap.
Bitmap rotate_cw(const Bitmap& b) {
    Bitmap out(b.height, b.width);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) out.set(b.height - 1 - y, x, b.get(x, y));
    return out;
}

// Reads b and writes out, so growth is one pixel and does not spread further within the pass. The
// size stays the same, so ink on the border needs a margin to grow into.
Bitmap dilate(const Bitmap& b) {
    Bitmap out(b.width, b.height);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            bool on = false;
            for (int dy = -1; dy <= 1 && !on; ++dy)
                for (int dx = -1; dx <= 1 && !on; ++dx) on = b.get(x + dx, y + dy);
            out.set(x, y, on);
        }
    return out;
}

int bayer8(int x, int y) {
    // Bit-interleaved form of the 8x8 Bayer matrix.
    const int a = x & 7, b = (x ^ y) & 7;
    // The six bits land in separate places, so each 8x8 tile holds 0-63 once. For x = 1, y = 0
    // both a and b are 1, giving 32 + 16 = 48; for x = 1, y = 1 b is 0, giving 16.
    return ((b & 1) << 5) | ((a & 1) << 4) | ((b & 2) << 2) | ((a & 2) << 1) | ((b & 4) >> 1) |
           ((a & 4) >> 2);
}

} // namespace korvex::art
