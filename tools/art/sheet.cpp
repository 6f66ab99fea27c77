// SPDX-License-Identifier: MIT
// The graphics sheet: seven section strips and four navigation markers.
//
// A set pixel of a strip lights the column behind it (colour 11 becomes
// 15); a set pixel of a marker is where the marker shows the text colour.
// The strip backing (pixels 560-639 of rows 0-299) stays clear, so the
// strip leaves the plain column behind it as it slides.
#include "tools/art/art.h"

#include <cassert>
#include <string_view>

namespace korvex::art {

namespace {

struct Strip {
    int offset;                  // the byte offset in the sheet that the menu pages name
    std::string_view name;       // turned to read downwards
    std::string_view badge = {}; // upright, above the name
};

// One strip per section, in the order of their places in the sheet.
constexpr Strip STRIPS[STRIP_COUNT] = {
    {0, "WORKSHOP"}, {8, "STORIES"},    {16, "FICTION"}, {24, "NOTEBOOK", "VGA"},
    {32, "FORMATS"}, {40, "EDITORIAL"}, {48, "POETRY"},
};

void frame(Bitmap& b, int x0, int y0, int x1, int y1) {
    for (int x = x0; x <= x1; ++x) {
        b.set(x, y0);
        b.set(x, y1);
    }
    for (int y = y0; y <= y1; ++y) {
        b.set(x0, y);
        b.set(x1, y);
    }
}

// A small diamond of radius r centred on (cx, cy), hollow when r > 2.
void diamond(Bitmap& b, int cx, int cy, int r) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
            if (d == r || (d < r && r <= 2) || d == 0) b.set(cx + dx, cy + dy);
        }
}

Bitmap strip(const Strip& st) {
    Bitmap s(STRIP_W, STRIP_H);
    // A double rule round the edge, the inner one with cut corners.
    frame(s, 1, 1, STRIP_W - 2, STRIP_H - 2);
    frame(s, 4, 4, STRIP_W - 5, STRIP_H - 5);
    for (int k = 0; k < 3; ++k) {
        s.set(4 + k, 4, false);
        s.set(4, 4 + k, false);
        s.set(STRIP_W - 5 - k, 4, false);
        s.set(STRIP_W - 5, 4 + k, false);
        s.set(4 + k, STRIP_H - 5, false);
        s.set(4, STRIP_H - 5 - k, false);
        s.set(STRIP_W - 5 - k, STRIP_H - 5, false);
        s.set(STRIP_W - 5, STRIP_H - 5 - k, false);
    }
    for (const int y : {5, STRIP_H - 6}) {
        s.set(5, y);
        s.set(STRIP_W - 6, y);
    }

    // A diamond near each end; between them the badge, if any, and the
    // name in letters three times the font's, with dotted rules in the gaps.
    const int cx = STRIP_W / 2;
    const int top = 14, bottom = STRIP_H - 15;
    diamond(s, cx, top, 4);
    diamond(s, cx, bottom, 4);
    int room_top = top + 7;
    if (!st.badge.empty()) {
        const Bitmap badge = scale2x(text_line(st.badge, 1, 4));
        s.stamp(badge, (STRIP_W - badge.width) / 2, room_top + 4);
        room_top += 4 + badge.height + 2;
    }
    const Bitmap text = rotate_cw(scale3x(text_line(st.name, 1, 4)));
    const int room = bottom - 7 - room_top;
    assert(text.height <= room);
    const int tx = (STRIP_W - text.width) / 2;
    const int ty = room_top + (room - text.height) / 2;
    s.stamp(text, tx, ty);
    for (int y = room_top; y < ty - 6; y += 3) s.set(cx, y);
    for (int y = bottom - 7; y > ty + text.height + 5; y -= 3) s.set(cx, y);
    return s;
}

// The four arrows, each in its 24 x 23 square: bold heads with 45-degree
// edges on short, thick shafts.
Bitmap arrow(int m) {
    Bitmap a(MARKER_W, MARKER_H);
    // Right-pointing first, then turned as needed.
    if (m == 0 || m == 1) {
        // A head of 21 rows whose tip is at x = 21, row 11, on a shaft of 9
        // rows.
        for (int y = 1; y <= 21; ++y) {
            const int tip = 21 - (y < 11 ? 11 - y : y - 11);
            for (int x = 11; x <= tip; ++x) a.set(x, y);
            if (y >= 7 && y <= 15)
                for (int x = 2; x < 11; ++x) a.set(x, y);
        }
        if (m == 0) { // mirror for the left arrow
            Bitmap l(MARKER_W, MARKER_H);
            for (int y = 0; y < MARKER_H; ++y)
                for (int x = 0; x < MARKER_W; ++x) l.set(MARKER_W - 1 - x, y, a.get(x, y));
            a = l;
        }
    } else {
        // Up: a head of 11 rows widening by one pixel a side each row from a
        // two-pixel tip, then a shaft of 10 rows.
        for (int i = 0; i <= 10; ++i)
            for (int x = 11 - i; x <= 12 + i; ++x) a.set(x, 1 + i);
        for (int y = 12; y <= 21; ++y)
            for (int x = 7; x <= 16; ++x) a.set(x, y);
        if (m == 3) { // flip for the down arrow
            Bitmap d(MARKER_W, MARKER_H);
            for (int y = 0; y < MARKER_H; ++y)
                for (int x = 0; x < MARKER_W; ++x) d.set(x, MARKER_H - 1 - y, a.get(x, y));
            a = d;
        }
    }
    return a;
}

} // namespace

Bitmap draw_sheet() {
    Bitmap sheet(SHEET_W, SHEET_H);
    for (const Strip& st : STRIPS) {
        const Bitmap s = strip(st);
        for (int y = 0; y < STRIP_H; ++y)
            for (int x = 0; x < STRIP_W; ++x)
                if (s.get(x, y)) sheet.set(st.offset * 8 + x, y);
    }
    for (int m = 0; m < MARKER_COUNT; ++m) {
        const Bitmap a = arrow(m);
        for (int y = 0; y < MARKER_H; ++y)
            for (int x = 0; x < MARKER_W; ++x)
                if (a.get(x, y)) sheet.set(m * MARKER_W + x, SHEET_MARKER_TOP + y);
    }
    return sheet;
}

} // namespace korvex::art
