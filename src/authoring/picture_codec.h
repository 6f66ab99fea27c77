// SPDX-License-Identifier: MIT
// The backdrop picture's packed form, for the toolkit: an encoder from an
// image in the start palette, and a strict decoder back to an image (the
// format: display/picture_runs.h).
#pragma once

#include "display/picture_runs.h"
#include "platform/render.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace korvex {

// The colour number (0-15) of each pixel, 640 x 400, row by row.
using ColourIndices = std::vector<std::uint8_t>;

// The start palette's colour n on the 0-255 scale, 0xRRGGBB.
std::uint32_t start_colour_rgb(int n);

// Maps each pixel of a 640x400 image to a colour number. A pixel must be
// opaque and of one of the start palette's sixteen colours; the error names
// the first pixel (x,y, row by row) that is not, its colour and why, or the
// image's size when it is not 640x400. Registers 4 and 8 start with the same
// colour: that colour becomes 8, since register 4 is the text colour, which
// the text fades move. Otherwise equal colours take the lowest number.
// An off-palette error also counts the pixels off the palette and names the
// first few. With snap, each such pixel takes its nearest colour instead
// (the lowest number among equally near ones, 8 before 4), and snapped, if
// given, says how many did.
Result<ColourIndices> picture_colours(const RgbaImage& image);
Result<ColourIndices> picture_colours(const RgbaImage& image, bool snap, std::size_t* snapped);

// The runs of one 80-byte row with the fewest bytes (dynamic programming
// over the row: literals of 1 to 128 bytes, repeats of 2 to 129).
std::vector<std::uint8_t> pack_row(std::span<const std::uint8_t, PICTURE_ROW_BYTES> row);

// The packed item for an image (see picture_colours for its errors).
Result<std::vector<std::uint8_t>> encode_picture(const RgbaImage& image);
Result<std::vector<std::uint8_t>> encode_picture(const RgbaImage& image, bool snap,
                                                 std::size_t* snapped);

// The picture as the reader shows it once draw_backdrop has loaded the start
// palette: through the planes, the palette registers and the start colours.
Result<RgbaImage> decode_picture_bytes(std::span<const std::uint8_t> packed);

// The toolkit's commands: PNG to packed item and back. Messages name the file.
Status encode_picture_file(const std::filesystem::path& png, const std::filesystem::path& item);
Status decode_picture_file(const std::filesystem::path& item, const std::filesystem::path& png);

} // namespace korvex
