// SPDX-License-Identifier: MIT
// PNG files: screenshots, and the toolkit's pictures.
#pragma once

#include "image/deflate.h"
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

// The screens of a run (--shots) as indexed PNGs of the colours
// write_indexed_png gives them, each costing less than drawing the frame:
// compressed by PictureDeflater rather than zlib, with the buffers and
// tables kept from one screen to the next; a screen equal to the last is
// written again from its bytes.
class ScreenshotWriter {
  public:
    // `unchanged`: the caller knows image is the image of the last write.
    Status write(const std::filesystem::path& path, const RgbaImage& image, bool unchanged = false);

  private:
    PictureDeflater deflater_;
    std::vector<std::uint32_t> colours_, last_colours_;
    std::vector<std::uint8_t> index_, last_index_, rows_;
    std::vector<std::uint8_t> png_; // the last file written, empty when none
    int last_width_ = 0, last_height_ = 0;
};

// Reads any PNG (RGBA, RGB, grey or indexed, any bit depth) of at most 4096x4096 pixels as 8-bit
// RGBA; a larger one is refused from its header, before its pixels take any memory.
Result<RgbaImage> read_png(const std::filesystem::path& path);
// The same for a PNG in memory; messages name it `name`.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, const std::string& name);

} // namespace korvex
