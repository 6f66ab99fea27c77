// SPDX-License-Identifier: MIT
// Where the 640x400 picture goes in the window, and how it is scaled.
//
// A VGA monitor showed the 400-line modes at 4:3, so each pixel is 1.2
// times as tall as wide; "square" shows them square. Around the picture the
// monitor showed a thin overscan border in the colour of the border
// register: 8 pixels left and right and 7 lines above and below, scaled
// with the picture.
//
// Sharpness: the picture is first scaled up by whole numbers with nearest
// neighbour to the smallest integer multiple at least as large as the size
// it is shown at, then, if that is not already the size, scaled down once
// with linear filtering. At an integer multiple the pixels are exact. All
// sizes are drawable pixels (physical pixels on a high-DPI screen).
#pragma once

#include <algorithm>
#include <cmath>

namespace korvex::host {

inline constexpr int PICTURE_W = 640;
inline constexpr int PICTURE_H = 400;
inline constexpr int BORDER_X = 8; // overscan on each side, in picture pixels
inline constexpr int BORDER_Y = 7; // in picture lines

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

struct Layout {
    Rect picture;          // where the picture lands in the drawable
    int upscale_x = 1;     // the nearest-neighbour pass: 640 * upscale_x wide,
    int upscale_y = 1;     // 400 * upscale_y tall
    bool smoothed = false; // a linear pass from that size down to picture.w x picture.h
    bool operator==(const Layout&) const = default;
};

// The height one picture line takes for a width scale of 1.
inline double line_height(bool square) {
    return square ? 1.0 : 1.2;
}

// The picture with its border at `scale` (window points or pixels).
inline Rect framed_size(double scale, bool square) {
    const double a = line_height(square);
    return {0, 0, static_cast<int>(std::lround((PICTURE_W + 2 * BORDER_X) * scale)),
            static_cast<int>(std::lround((PICTURE_H + 2 * BORDER_Y) * a * scale))};
}

// The largest whole scale (at least 1) at which the framed picture fits in
// width x height.
inline int largest_whole_scale(int width, int height, bool square) {
    int s = 1;
    while (true) {
        const Rect r = framed_size(s + 1, square);
        if (r.w > width || r.h > height) return s;
        ++s;
    }
}

// The picture as large as the drawable allows with its border around it,
// centred, proportions kept.
inline Layout fit_picture(int width, int height, bool square) {
    Layout l;
    width = std::max(width, 1);
    height = std::max(height, 1);
    const double a = line_height(square);
    const double s = std::min(width / double(PICTURE_W + 2 * BORDER_X),
                              height / ((PICTURE_H + 2 * BORDER_Y) * a));
    int w = static_cast<int>(std::lround(PICTURE_W * s));
    int h = static_cast<int>(std::lround(PICTURE_H * a * s));
    // A size within a pixel of a whole multiple is taken as that multiple.
    const int k = static_cast<int>(std::lround(s));
    if (k >= 1 && std::abs(w - PICTURE_W * k) <= 1) w = PICTURE_W * k;
    if (k >= 1 && square && std::abs(h - PICTURE_H * k) <= 1) h = PICTURE_H * k;
    w = std::clamp(w, 1, width);
    h = std::clamp(h, 1, height);
    l.picture = {(width - w) / 2, (height - h) / 2, w, h};
    l.upscale_x = std::max(1, (w + PICTURE_W - 1) / PICTURE_W);
    l.upscale_y = std::max(1, (h + PICTURE_H - 1) / PICTURE_H);
    l.smoothed = w != PICTURE_W * l.upscale_x || h != PICTURE_H * l.upscale_y;
    return l;
}

} // namespace korvex::host
