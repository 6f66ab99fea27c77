// SPDX-License-Identifier: MIT
// The backdrop picture: a night sky over dark hills, seen round a flat pane
// that carries the menu text, with the magazine's name in the footer.
//
// What the reader does to the picture decides its colours:
//   - rows 0-338 lose bit 2 to the text page, so they use only the colours
//     with bit 2 clear: 0, 1, 2, 3, 8, 9, 10, 11; text adds 4 to them;
//   - text over colour 0 is the fading text colour, so the pane where the
//     menu stands is flat colour 0;
//   - bit 3 of pixels 552-639, rows 0-339, is the column's: colour 3 there
//     shows 11 while the column stands and 3 when it is gone;
//   - bit 1 of pixels 216-311, rows 360-382, is the markers': on colour 6 a
//     blanked marker is invisible and a shown one draws its arrow in the
//     text colour (4);
//   - at exit everything dissolves into the background colour but colour 2,
//     which stays faintly lit: the stars, the moon's rim and the name.
// Colours 4 and 14 are never painted: their start colours equal those of 8
// and 7, and a PNG cannot tell them apart.
#include "tools/art/art.h"

#include <array>
#include <cassert>
#include <cstdint>

namespace korvex::art {

namespace {

// The sky from the zenith to the horizon, darkest first.
constexpr std::array<int, 5> SKY = {1, 9, 10, 3, 11};
constexpr int HORIZON = TEXT_PLANE_ROWS - 1;

// Ordered dither between two colours; level 0 is all a, 64 all b.
int dither(int x, int y, int a, int b, int level) {
    return level > bayer8(x, y) ? b : a;
}

int sky(int x, int y) {
    const int span = static_cast<int>(SKY.size() - 1) * 64;
    // Slightly more dark sky than light: the level grows with y^1.25 or so.
    const long t = static_cast<long>(y) * 1024 / HORIZON; // 0-1024
    const long eased = (t * t / 1024 + t * 3) / 4;        // between t and t^2
    const int level = static_cast<int>(eased * span / 1024);
    const int i = level / 64;
    if (i >= static_cast<int>(SKY.size()) - 1) return SKY.back();
    return dither(x, y, SKY[static_cast<std::size_t>(i)], SKY[static_cast<std::size_t>(i) + 1],
                  level % 64);
}

struct Point {
    int x, y;
};

// The height of a ridge at x, by straight lines between its points.
int ridge(const Point* pts, int n, int x) {
    for (int i = 0; i + 1 < n; ++i)
        if (x >= pts[i].x && x <= pts[i + 1].x) {
            const int dx = pts[i + 1].x - pts[i].x;
            return pts[i].y + (pts[i + 1].y - pts[i].y) * (x - pts[i].x) / dx;
        }
    return pts[n - 1].y;
}

constexpr Point FAR_RIDGE[] = {{0, 296},   {14, 288},  {31, 293},  {47, 279},  {66, 291},
                               {84, 286},  {110, 299}, {470, 300}, {494, 290}, {509, 281},
                               {523, 289}, {538, 284}, {560, 295}};
constexpr Point NEAR_RIDGE[] = {{0, 312},   {22, 305},  {44, 318},  {61, 310},  {79, 321},
                                {96, 316},  {110, 322}, {470, 326}, {488, 318}, {503, 323},
                                {521, 309}, {541, 317}, {560, 312}};
constexpr int N_FAR = sizeof FAR_RIDGE / sizeof FAR_RIDGE[0];
constexpr int N_NEAR = sizeof NEAR_RIDGE / sizeof NEAR_RIDGE[0];

// A small deterministic generator for the stars.
struct Lcg {
    std::uint32_t state;
    int next(int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    }
};

bool in_margin(int x) {
    return x < PANEL_LEFT - 4 || (x > PANEL_RIGHT + 4 && x < COLUMN_LEFT);
}

// The moon: a crescent lit from the right, low in the left margin's sky.
constexpr int MOON_X = 50, MOON_Y = 64, MOON_R = 17;

void draw_moon(Canvas& c) {
    for (int y = MOON_Y - MOON_R - 1; y <= MOON_Y + MOON_R + 1; ++y)
        for (int x = MOON_X - MOON_R - 1; x <= MOON_X + MOON_R + 1; ++x) {
            const int dx = x - MOON_X, dy = y - MOON_Y;
            const int d2 = dx * dx + dy * dy;
            const int sx = x - (MOON_X - 8), sy = y - (MOON_Y - 3); // the shadow's disc
            const int s2 = sx * sx + sy * sy;
            if (d2 > MOON_R * MOON_R) continue;
            if (s2 < (MOON_R - 1) * (MOON_R - 1)) continue;
            const bool rim = d2 > (MOON_R - 2) * (MOON_R - 2);
            c.put(x, y, rim ? 2 : 0);
        }
}

constexpr int STARS = 90;

void draw_stars(Canvas& c) {
    Lcg rng{0x4B565831u};
    int placed = 0;
    for (int tries = 0; tries < 4000 && placed < STARS; ++tries) {
        const int x = rng.next(COLUMN_LEFT);
        const int y = rng.next(HORIZON);
        if (!in_margin(x)) continue;
        // Fewer stars towards the horizon, none on the hills.
        if (rng.next(HORIZON) < y * 3 / 2) continue;
        if (y > ridge(FAR_RIDGE, N_FAR, x) - 6) continue;
        const int mx = x - MOON_X, my = y - MOON_Y;
        if (mx * mx + my * my < (MOON_R + 8) * (MOON_R + 8)) continue;
        // Keep stars apart.
        bool crowded = false;
        for (int dy = -4; dy <= 4 && !crowded; ++dy)
            for (int dx = -4; dx <= 4 && !crowded; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < SCREEN_W && py < HORIZON) {
                    const int v = c.at(px, py);
                    crowded = v == 2 || v == 0;
                }
            }
        if (crowded) continue;
        const int kind = rng.next(10);
        if (kind < 6) {
            c.put(x, y, 2); // a plain star
        } else if (kind < 9) {
            c.put(x, y, 8); // a faint one
        } else {
            // A bright one with a small cross of light.
            c.put(x, y, 2);
            for (const int d : {-1, 1}) {
                c.put(x + d, y, 0);
                c.put(x, y + d, 0);
            }
            for (const int d : {-2, 2}) {
                c.put(x + d, y, 11);
                c.put(x, y + d, 11);
            }
        }
        ++placed;
    }
    assert(placed == STARS);
}

void draw_hills(Canvas& c) {
    for (int x = 0; x < COLUMN_LEFT; ++x) {
        const int far = ridge(FAR_RIDGE, N_FAR, x);
        const int near = ridge(NEAR_RIDGE, N_NEAR, x);
        for (int y = far; y < TEXT_PLANE_ROWS; ++y) c.put(x, y, y < near ? 10 : 9);
    }
}

void draw_pane(Canvas& c) {
    c.fill(PANEL_LEFT, 0, PANEL_RIGHT, TEXT_PLANE_ROWS - 1, 0);
    c.fill(PANEL_LEFT - 8, 0, PANEL_LEFT - 1, TEXT_PLANE_ROWS - 1, 1);
    c.fill(PANEL_RIGHT + 1, 0, PANEL_RIGHT + 8, TEXT_PLANE_ROWS - 1, 1);
}

void draw_band(Canvas& c) {
    c.fill(COLUMN_LEFT, 0, SCREEN_W - 1, COLUMN_ROWS - 1, 3);
    for (int y = 0; y < COLUMN_ROWS; ++y) c.put(COLUMN_LEFT, y, 1);
}

constexpr int FOOTER_GROUND = 3;

void draw_footer(Canvas& c) {
    // A bar of the column's own colour, with a dark rule and a light edge on top.
    c.fill(0, TEXT_PLANE_ROWS + 1, SCREEN_W - 1, SCREEN_H - 1, FOOTER_GROUND);
    c.fill(0, TEXT_PLANE_ROWS, SCREEN_W - 1, TEXT_PLANE_ROWS, 1);
    c.fill(0, TEXT_PLANE_ROWS + 1, SCREEN_W - 1, TEXT_PLANE_ROWS + 1, 11);

    // The marker plate: colour 6 round the four squares, with a bevel.
    const int px0 = MARKER_LEFT - 10, px1 = MARKER_LEFT + MARKER_COUNT * MARKER_W + 9;
    const int py0 = MARKER_TOP - 7, py1 = MARKER_TOP + MARKER_H + 6;
    c.fill(px0, py0, px1, py1, 6);
    c.fill(px0, py0, px1, py0, 7);
    c.fill(px0, py0, px0, py1, 7);
    c.fill(px0, py1, px1, py1, 1);
    c.fill(px1, py0, px1, py1, 1);
    for (const int x : {px0, px1})
        for (const int y : {py0, py1}) c.put(x, y, FOOTER_GROUND);

    // KORVEX, four times the font's size, white with a shadow.
    const Bitmap name = scale2x(scale2x(text_line("KORVEX", 1, 4)));
    const int nx = 386, ny = 351;
    c.stamp(name, nx + 3, ny + 3, 1);
    c.stamp(name, nx, ny, 2);

    const Bitmap issue = scale2x(text_line("ISSUE 1", 1, 4));
    c.stamp(issue, 104 - issue.width / 2, 362, 7);
}

} // namespace

Canvas draw_backdrop() {
    Canvas c;
    for (int y = 0; y < TEXT_PLANE_ROWS; ++y)
        for (int x = 0; x < SCREEN_W; ++x) c.put(x, y, sky(x, y));
    draw_moon(c);
    draw_hills(c);
    draw_stars(c);
    draw_pane(c);
    draw_band(c);
    draw_footer(c);
    return c;
}

} // namespace korvex::art
