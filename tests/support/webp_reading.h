// SPDX-License-Identifier: MIT
// Reading an animated WebP back with libwebp's animation decoder, as a
// browser plays it: each frame the whole picture shown and the time it ends.
#pragma once

#include "platform/render.h"

#include <filesystem>
#include <functional>
#include <string>

namespace korvex::test {

struct WebpInfo {
    std::string error; // empty when the file was read whole
    int width = 0, height = 0;
    int loop_count = -1; // 0: for ever
    int frames = 0;
};

// Calls `frame` with each frame's picture (RGBA, opaque where the canvas is)
// and the millisecond at which it stops being shown.
WebpInfo read_webp(const std::filesystem::path& file,
                   const std::function<void(const RgbaImage& picture, int end_ms)>& frame);

} // namespace korvex::test
