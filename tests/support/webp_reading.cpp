// SPDX-License-Identifier: MIT
// Reading an animated WebP: libwebp's demuxer and animation decoder.
#include "support/webp_reading.h"

#include <webp/demux.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvex::test {

// Loads the whole file into memory, lets libwebp compose each frame on the full canvas, and hands
// every picture to the callback in playing order. Failures are told in the error field, not
// thrown; after a broken frame the count and the earlier callbacks still stand.
WebpInfo read_webp(const std::filesystem::path& file,
                   const std::function<void(const RgbaImage& picture, int end_ms)>& frame) {
    WebpInfo info;
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        info.error = "cannot read " + file.string();
        return info;
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        info.error = "libwebp does not match its headers";
        return info;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // This only points at the bytes, so the vector has to outlive the decoder.
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    if (!dec) {
        info.error = "not an animated WebP: " + file.string();
        return info;
    }
    WebPAnimInfo anim;
    WebPAnimDecoderGetInfo(dec, &anim);
    info.width = static_cast<int>(anim.canvas_width);
    info.height = static_cast<int>(anim.canvas_height);
    info.loop_count = static_cast<int>(anim.loop_count);
    RgbaImage picture(info.width, info.height);
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        std::uint8_t* buf = nullptr;
        int end_ms = 0;
        if (!WebPAnimDecoderGetNext(dec, &buf, &end_ms)) {
            // Leaving the loop instead of returning lets the decoder be deleted below.
            info.error = "a broken frame in " + file.string();
            break;
        }
        // The decoder owns the buffer and reuses it for the next frame, hence the copy. End times
        // add up from the start: ends of 100 and 250 mean the second frame shows for 150 ms.
        std::memcpy(picture.pixels.data(), buf, picture.pixels.size());
        ++info.frames;
        frame(picture, end_ms);
    }
    WebPAnimDecoderDelete(dec);
    return info;
}

} // namespace korvex::test
