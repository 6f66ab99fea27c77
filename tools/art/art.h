// SPDX-License-Identifier: MIT
// The art program's shared pieces: the screen geometry the sample issue's
// art is drawn around, one-bit bitmaps and colour-number canvases, the
// built-in font as bitmaps, and the pixel-art scalers.
//
// Everything here is deterministic: the same program draws the same bytes,
// so the committed PNGs can be regenerated and compared.
#pragma once

#include "authoring/lettering.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvex::art {

inline constexpr int SCREEN_W = 640;
inline constexpr int SCREEN_H = 400;

// Rows 0-338 of plane 1 (bit 2 of a colour number) are the text page's once
// the first menu page is shown: the picture keeps only bits 0, 1 and 3 there.
inline constexpr int TEXT_PLANE_ROWS = 339;
// The menu's text: byte columns 13-60, text rows 0-20 (screen rows 0-335).
inline constexpr int PANEL_LEFT = 104;
inline constexpr int PANEL_RIGHT = 487;
inline constexpr int PANEL_BOTTOM = 335;
// The highlight bar inverts byte columns 14-59 of a text row.
inline constexpr int BAR_LEFT = 112;
inline constexpr int BAR_RIGHT = 479;
// The column: plane 2 (bit 3), pixels 552-639, rows 0-339.
inline constexpr int COLUMN_LEFT = 552;
inline constexpr int COLUMN_ROWS = 340;
// The strip at rest: plane 1, pixels 560-623, rows 22-321; its backing is
// painted over pixels 560-639.
inline constexpr int STRIP_LEFT = 560;
inline constexpr int STRIP_TOP = 22;
inline constexpr int STRIP_W = 64;
inline constexpr int STRIP_H = 300;
inline constexpr int STRIP_COUNT = 7;
// The markers: plane 0 (bit 1), pixels 216-311, rows 360-382, four squares
// of 24 pixels: page back, page forward, row up, row down.
inline constexpr int MARKER_LEFT = 216;
inline constexpr int MARKER_TOP = 360;
inline constexpr int MARKER_W = 24;
inline constexpr int MARKER_H = 23;
inline constexpr int MARKER_COUNT = 4;

// The graphics sheet: one plane, 640 x 600. Strips in rows 0-299 at pixels
// 64s (s = 0-6), the backing at pixels 560-639 of rows 0-299, the markers
// in rows 377-399 at pixels 24m (m = 0-3).
inline constexpr int SHEET_W = 640;
inline constexpr int SHEET_H = 600;
inline constexpr int SHEET_BACKING_LEFT = 560;
inline constexpr int SHEET_MARKER_TOP = 377;

// The largest packed picture the period reader had room for.
inline constexpr std::size_t BACKDROP_BUDGET = 14'560;

using lettering::Bitmap;
using lettering::glyph;
using lettering::rotate_cw;
using lettering::scale2x;
using lettering::scale3x;
using lettering::text_line;

// A colour number (0-15) a pixel, 640 x 400.
struct Canvas {
    std::vector<std::uint8_t> colour =
        std::vector<std::uint8_t>(static_cast<std::size_t>(SCREEN_W) * SCREEN_H, 0);

    std::uint8_t at(int x, int y) const;
    // Clipped to the screen.
    void put(int x, int y, int c);
    void fill(int x0, int y0, int x1, int y1, int c); // inclusive corners
    // Paints colour c wherever the bitmap is set, its top-left at (x, y).
    void stamp(const Bitmap& b, int x, int y, int c);
};

// The set pixels grown by one in the eight directions.
Bitmap dilate(const Bitmap& b);

// The 8x8 ordered-dither threshold of a pixel, 0-63.
int bayer8(int x, int y);

// The two pieces of art.
Canvas draw_backdrop();
Bitmap draw_sheet();

} // namespace korvex::art
