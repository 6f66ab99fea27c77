// SPDX-License-Identifier: MIT
// A small bitmap with the drawing operations the sample issue's art is made
// with.
#include "tools/art/art.h"

#include "display/font.h"

#include <algorithm>
#include <cassert>

namespace korvex::art {

std::uint8_t Canvas::at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < SCREEN_W && y < SCREEN_H);
    // Pixels are stored row by row: (2, 1) is at 1 * 640 + 2 = 642.
    return colour[static_cast<std::size_t>(y) * SCREEN_W + x];
}

void Canvas::put(int x, int y, int c) {
    // The colour is checked before the clip, so a bad number trips the assert even for a pixel off
    // the screen.
    assert(c >= 0 && c < 16);
    if (x < 0 || y < 0 || x >= SCREEN_W || y >= SCREEN_H) return;
    colour[static_cast<std::size_t>(y) * SCREEN_W + x] = static_cast<std::uint8_t>(c);
}

void Canvas::fill(int x0, int y0, int x1, int y1, int c) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) put(x, y, c);
}

void Canvas::stamp(const Bitmap& b, int x, int y, int c) {
    for (int j = 0; j < b.height; ++j)
        for (int i = 0; i < b.width; ++i)
            if (b.get(i, j)) put(x + i, y + j, c);
}

Bitmap dilate(const Bitmap& b) {
    // Same size as the source, so growth past an edge is dropped.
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
    // The lowest bits of b and a get the largest weights (32 and 16), so neighbours land far
    // apart: (0, 0) gives 0, (1, 0) 48, (0, 1) 32 and (1, 1) 16.
    return ((b & 1) << 5) | ((a & 1) << 4) | ((b & 2) << 2) | ((a & 2) << 1) | ((b & 4) >> 1) |
           ((a & 4) >> 2);
}

} // namespace korvex::art
