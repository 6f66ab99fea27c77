// SPDX-License-Identifier: MIT
// The graphics sheet (archive item 202) as a picture people can edit.
//
// The sheet is one bit plane of 600 rows of 80 bytes (48,000 bytes), bit 7
// of a byte leftmost: the seven section strips, their backing and the four
// marker pictures (strip.h). As a picture it is a 640x600 image of two
// colours:
//   - sheet_to_image draws a set bit white and a clear bit black;
//   - image_to_sheet takes any image of at most two colours (alpha is
//     ignored) and sets the bits of the lighter one, lightness being
//     299 red + 587 green + 114 blue. An image of one colour sets every bit
//     when that colour is at least half as light as white, none otherwise.
//     Two colours equally light cannot be told apart and are refused.
#pragma once

#include "platform/render.h"
#include "util/result.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvex {

inline constexpr int SHEET_WIDTH = 640;
inline constexpr int SHEET_HEIGHT = 600;

// bitmap must hold 48,000 bytes.
RgbaImage sheet_to_image(std::span<const std::uint8_t> bitmap);

// The 48,000-byte bitmap of an image; the message names the image by name.
Result<std::vector<std::uint8_t>> image_to_sheet(const RgbaImage& image, std::string_view name);

} // namespace korvex
