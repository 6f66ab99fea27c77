// The backdrop picture's packed form, for the toolkit: an encoder from an
// image in the start palette, and a strict decoder back to an image.
//
// The packed item: 4 header bytes (PICTURE_MAGIC; the reader never reads
// them), then 1,600 rows of 80 bytes, each row coded as runs that end
// exactly at the row's end. A count byte b, taken as signed: 0 to 127, a
// literal of the next b + 1 bytes; -128 to -1, the next byte repeated
// 1 - b times (2 to 129). Rows come in groups of four per screen row, top
// row first; row k of a group holds bit k of every pixel's colour number,
// 8 pixels a byte, bit 7 leftmost. The reader puts row k into plane
// (k + 3) mod 4, and the palette registers turn that order back, so colour
// register n shows colour number n.
#pragma once

#include "platform/render.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace korvex {

inline constexpr std::array<std::uint8_t, 4> PICTURE_MAGIC = {'K', 'V', 'X', 'P'};
inline constexpr std::size_t PICTURE_ROWS = 1'600; // 400 screen rows x 4 bit rows
inline constexpr std::size_t PICTURE_ROW_BYTES = 80;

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
Result<ColourIndices> picture_colours(const RgbaImage& image);

// The runs of one 80-byte row with the fewest bytes (dynamic programming
// over the row: literals of 1 to 128 bytes, repeats of 2 to 129).
std::vector<std::uint8_t> pack_row(std::span<const std::uint8_t, PICTURE_ROW_BYTES> row);

// The packed item for an image (see picture_colours for its errors).
Result<std::vector<std::uint8_t>> encode_picture(const RgbaImage& image);

// The 1,600 unpacked rows (128,000 bytes) of a packed item. Strict: a run
// that crosses a row's end or a stream that ends before the last row is an
// error naming the byte offset and the row. Bytes after the last row are
// ignored, as the reader ignores them; the header is not checked.
Result<std::vector<std::uint8_t>> unpack_picture(std::span<const std::uint8_t> packed);

// The picture as the reader shows it once draw_backdrop has loaded the start
// palette: through the planes, the palette registers and the start colours.
Result<RgbaImage> decode_picture_bytes(std::span<const std::uint8_t> packed);

// The toolkit's commands: PNG to packed item and back. Messages name the file.
Status encode_picture_file(const std::filesystem::path& png, const std::filesystem::path& item);
Status decode_picture_file(const std::filesystem::path& item, const std::filesystem::path& png);

} // namespace korvex
