// SPDX-License-Identifier: MIT
// The graphics sheet: seven section strips and four navigation markers.
//
// A set pixel of a strip lights the column behind it (colour 11 becomes
// 15); a set pixel of a marker is where the marker shows the text colour.
// The strip backing (pixels 560-639 of rows 0-299) stays clear, so the
// strip leaves the plain column behind it as it slides.
#include "tools/art/art.h"

#include "authoring/strips.h"

#include <cassert>
#include <string>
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
        const std::string name = st.badge.empty()
                                     ? std::string(st.name)
                                     : std::string(st.badge) + " / " + std::string(st.name);
        const auto drawn = draw_strip(name);
        assert(drawn.ok());
        const Bitmap& s = *drawn;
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
