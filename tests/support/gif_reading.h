// SPDX-License-Identifier: MIT
// Reading a recording back with giflib, as a viewer plays it.
#pragma once

#include "platform/render.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvex::test {

struct GifFrameInfo {
    int left = 0, top = 0, width = 0, height = 0;
    int delay_cs = 0;
    int disposal = 0;
    int transparent = -1;
    bool local_table = false;
    int colours = 0; // entries of the table the frame uses
    std::uint64_t start_cs = 0;
};

struct PlayedGif {
    std::string error; // empty when the file was read whole
    int width = 0, height = 0;
    bool loops = false;
    std::vector<GifFrameInfo> frames;
    std::uint64_t duration_cs = 0;
    // The picture shown at each of the given times (centiseconds from the
    // start, ascending), composed frame by frame.
    std::vector<RgbaImage> shown;
    RgbaImage last; // the picture once every frame is drawn
};

PlayedGif play_gif(const std::filesystem::path& file, const std::vector<std::uint64_t>& at_cs = {});

} // namespace korvex::test
