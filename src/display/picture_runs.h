// SPDX-License-Identifier: MIT
// The backdrop picture's packed form: the format, and the strict decoder of
// its runs that the reader (load_graphics) and the toolkit share.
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

#include "util/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

inline constexpr std::array<std::uint8_t, 4> PICTURE_MAGIC = {'K', 'V', 'X', 'P'};
inline constexpr std::size_t PICTURE_ROWS = 1'600; // 400 screen rows x 4 bit rows
inline constexpr std::size_t PICTURE_ROW_BYTES = 80;

// The 1,600 unpacked rows (128,000 bytes) of a packed item. Strict: a run
// that crosses a row's end or a stream that ends before the last row is an
// error naming the byte offset and the row. Bytes after the last row are
// ignored, as the reader ignores them; the header is not checked.
Result<std::vector<std::uint8_t>> unpack_picture(std::span<const std::uint8_t> packed);

} // namespace korvex
