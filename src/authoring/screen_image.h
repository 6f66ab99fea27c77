// SPDX-License-Identifier: MIT
// A crunched screen as a picture, for the toolkit: what the text screen
// shows after the stream is drawn on a freshly set 80x25 text mode.
#pragma once

#include "platform/render.h"

#include <cstdint>
#include <span>

namespace korvex {

// Draws the stream at `offset` on a cleared text screen (blanks in
// attribute 07h, the standard colours) with the cursor hidden, and renders
// it with the built-in font as the first frame shows it. Cells past the
// page are dropped, as draw_crunched_screen drops them.
RgbaImage crunched_screen_image(std::span<const std::uint8_t> stream, std::uint16_t offset);

} // namespace korvex
