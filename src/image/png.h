// PNG files: screenshots, and the toolkit's pictures.
#pragma once

#include "platform/render.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace korvex {

// An 8-bit RGBA PNG in memory.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// Writes an 8-bit RGBA PNG. The message names the file on failure.
Status write_png(const std::filesystem::path& path, const RgbaImage& image);

// Reads any PNG of at most 4096x4096 pixels as 8-bit RGBA; a larger one is
// refused from its header, before its pixels take any memory.
Result<RgbaImage> read_png(const std::filesystem::path& path);

} // namespace korvex
