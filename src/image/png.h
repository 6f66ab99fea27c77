// SPDX-License-Identifier: MIT
// PNG files: screenshots, and the toolkit's pictures.
#pragma once

#include "platform/render.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace korvex {

// An 8-bit RGBA PNG in memory.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// Writes an 8-bit RGBA PNG. The message names the file on failure.
Status write_png(const std::filesystem::path& path, const RgbaImage& image);

// Writes an opaque image of at most 256 colours as an indexed PNG, at the
// fewest bits a pixel that hold its colours (1, 2, 4 or 8): the palette
// given first, in its order (a pixel takes the first entry of its colour),
// then the image's other colours in the order they first appear, row by
// row. Any other image is written as write_png does.
// A sixteen-colour screen takes about half the bytes of its RGBA file.
// `compression_level` is zlib's (0 to 9; -1 its default, 6).
Status write_indexed_png(const std::filesystem::path& path, const RgbaImage& image,
                         std::span<const std::uint32_t> palette = {}, int compression_level = -1);

// The level of --shots: a run writes hundreds of them, each of which should
// cost less than drawing the frame; level 2 takes about a third of the
// default's time for files about a third larger (bench/record).
inline constexpr int SHOTS_COMPRESSION_LEVEL = 2;

// Reads any PNG (RGBA, RGB, grey or indexed, any bit depth) of at most 4096x4096 pixels as 8-bit
// RGBA; a larger one is refused from its header, before its pixels take any memory.
Result<RgbaImage> read_png(const std::filesystem::path& path);
// The same for a PNG in memory; messages name it `name`.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, const std::string& name);

} // namespace korvex
