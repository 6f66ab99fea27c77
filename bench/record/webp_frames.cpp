// SPDX-License-Identifier: MIT
// korvex_webp_frames FILE.webp DIR: each frame of an animated WebP as the
// whole picture shown, DIR/0001.png, ..., and on standard output one line a
// frame: its file and its duration in milliseconds (img2webp's -d).
// bench/record/webp_size.sh builds the yardstick's animation from them.
#include "image/png.h"

#include <webp/demux.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    using namespace korvex;
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvex_webp_frames FILE.webp DIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    if (!dec) {
        std::fprintf(stderr, "korvex_webp_frames: %s is not an animated WebP\n", argv[1]);
        return 1;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    RgbaImage picture(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
    int before = 0, n = 0;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        std::uint8_t* buf = nullptr;
        int end_ms = 0;
        if (!WebPAnimDecoderGetNext(dec, &buf, &end_ms)) return 1;
        std::memcpy(picture.pixels.data(), buf, picture.pixels.size());
        char name[32];
        std::snprintf(name, sizeof name, "%04d.png", ++n);
        if (!write_png(dir / name, picture)) return 1;
        std::printf("%s %d\n", (dir / name).string().c_str(), end_ms - before);
        before = end_ms;
    }
    WebPAnimDecoderDelete(dec);
    return 0;
}
