// SPDX-License-Identifier: MIT
// The screen as a sixel image, for terminals that show sixel graphics: the
// 640x400 picture in its own colours (at most 256; the VGA shows 16).
#pragma once

#include "platform/render.h"

#include <string>

namespace korvex::terminal {

// Appends a complete sixel sequence (DCS q ... ST) of `image` to out: a
// raster of the image's size, one colour register per distinct colour,
// run-length coded bands of six rows. Colours past the 256th take the
// nearest one already registered.
void encode_sixel(const RgbaImage& image, std::string& out);

} // namespace korvex::terminal
