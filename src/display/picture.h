// SPDX-License-Identifier: MIT
// The packed backdrop picture, decoded straight into the four planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex {

struct Context;

// Decodes the packed picture (header of 4 bytes, then runs) into all 400 rows
// of the four planes, starting with the plane selection in force and leaving
// plane 3 selected. Reads at most `packed.size()` bytes (the item's length):
// a run that crosses a row's end is clipped there, and a stream that ends
// early stops the decode.
void decode_picture(Context& k, std::span<const std::uint8_t> packed);

// decode_picture(BackdropPicture), show_marker page_forward and row_down,
// then set_palette(start palette).
void draw_backdrop(Context& k);

} // namespace korvex
