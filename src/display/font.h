// SPDX-License-Identifier: MIT
// The built-in 8x16 font: glyph c at bytes 16c to 16c + 15, top pixel row
// first, bit 7 the leftmost pixel. Generated from data/font.txt.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

extern const std::array<std::uint8_t, 4096> FONT;

} // namespace korvex
