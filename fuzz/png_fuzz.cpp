// SPDX-License-Identifier: MIT
// The toolkit's PNG input: read_png, then the backdrop's encoder and the
// sheet's converter, over arbitrary files and over images made from the
// input.
//
// Input: a mode byte, then either a PNG file as it stands (mode bit 0
// clear) or a picture (bit 0 set): bits 1-2 pick its size (640x400,
// 640x600, or the next two bytes), bit 3 lets it use colours outside the
// start palette (the next 12 bytes), bit 4 makes colour number FFh half
// transparent, and the rest gives the pixels' colour numbers, repeated
// over the image. A made picture of the small size is written as a PNG and
// must read back the same. An image that the encoder takes must come
// back from its packed item as the same image; every refusal is one line
// naming the file.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "authoring/picture_codec.h"
#include "authoring/sheet_codec.h"
#include "image/png.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace korvex::fuzz {

namespace {

const std::filesystem::path& scratch_png() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("korvex-fuzz-" + std::to_string(::getpid()) + ".png");
    return path;
}

void check_image(const RgbaImage& image, const std::string& name) {
    const auto packed = encode_picture(image);
    if (packed) {
        const auto shown = decode_picture_bytes(*packed);
        KORVEX_FUZZ_CHECK(shown.ok(), "the encoder's item does not decode: " + shown.message());
        KORVEX_FUZZ_CHECK(shown->pixels == image.pixels, "the packed picture shows another image");
    } else {
        KORVEX_FUZZ_CHECK(!packed.message().empty() &&
                              packed.message().find('\n') == std::string::npos,
                          "the encoder's refusal is not one line: " + packed.message());
    }
    const auto sheet = image_to_sheet(image, name);
    if (sheet) {
        KORVEX_FUZZ_CHECK(sheet->size() == 48'000, "a sheet of another size");
        const auto back = image_to_sheet(sheet_to_image(*sheet), name);
        KORVEX_FUZZ_CHECK(back.ok() && *back == *sheet,
                          "the sheet does not come back through its image");
    } else {
        check_message(sheet.message(), name);
    }
}

} // namespace

int png_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t mode = in.byte();
    const std::filesystem::path& path = scratch_png();

    if (!(mode & 1)) {
        const auto file = in.rest();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()),
                      static_cast<std::streamsize>(file.size()));
        }
        const auto image = read_png(path);
        if (!image) {
            check_message(image.message(), path.string());
            return 0;
        }
        check_image(*image, "art.png");
        return 0;
    }

    int width = 640, height = 400;
    switch (mode >> 1 & 3) {
    case 1:
        height = 600;
        break;
    case 2:
        width = 1 + in.byte();
        height = 1 + in.byte();
        break;
    default:
        break;
    }
    std::vector<std::uint32_t> colours;
    for (int n = 0; n < 16; ++n) colours.push_back(start_colour_rgb(n));
    if (mode & 8)
        for (int n = 0; n < 4; ++n)
            colours.push_back(in.u16() | static_cast<std::uint32_t>(in.byte()) << 16);
    const auto pattern = in.rest();

    RgbaImage made(width, height);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        const std::uint8_t v = pattern.empty() ? 0 : pattern[i % pattern.size()];
        const std::uint32_t c = colours[v % colours.size()];
        std::uint8_t* p = &made.pixels[i * 4];
        p[0] = static_cast<std::uint8_t>(c >> 16);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c);
        p[3] = (mode & 16) && v == 0xFF ? 0x80 : 0xFF;
    }
    if ((mode >> 1 & 3) != 2) {
        // Full-size pictures go to the encoders straight: a PNG of them
        // would take most of the time.
        check_image(made, "art.png");
        return 0;
    }
    const Status written = write_png(path, made);
    KORVEX_FUZZ_CHECK(written.ok(), written.message());
    const auto image = read_png(path);
    KORVEX_FUZZ_CHECK(image.ok(), "a PNG just written does not read: " + image.message());
    KORVEX_FUZZ_CHECK(image->width == width && image->height == height &&
                          image->pixels == made.pixels,
                      "the PNG reads back as another image");
    check_image(*image, "art.png");
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::png_one(data, size);
}
#endif
