// The graphics sheet for the toolkit: a two-colour PNG to the one-plane sheet
// and back.
#include "authoring/sheet_codec.h"

#include "display/buffers.h"

#include <cassert>

namespace korvex {

namespace {

std::uint32_t rgb_at(const RgbaImage& image, std::size_t pixel) {
    const std::uint8_t* p = &image.pixels[pixel * 4];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

std::uint32_t lightness(std::uint32_t rgb) {
    return 299 * (rgb >> 16) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF);
}

} // namespace

RgbaImage sheet_to_image(std::span<const std::uint8_t> bitmap) {
    assert(bitmap.size() == SHEET_BYTES);
    RgbaImage image(SHEET_WIDTH, SHEET_HEIGHT);
    for (std::size_t pixel = 0; pixel < static_cast<std::size_t>(SHEET_WIDTH) * SHEET_HEIGHT;
         ++pixel) {
        const bool set = bitmap[pixel / 8] >> (7 - pixel % 8) & 1;
        std::uint8_t* p = &image.pixels[pixel * 4];
        p[0] = p[1] = p[2] = set ? 0xFF : 0x00;
        p[3] = 0xFF;
    }
    return image;
}

Result<std::vector<std::uint8_t>> image_to_sheet(const RgbaImage& image, std::string_view name) {
    using R = Result<std::vector<std::uint8_t>>;
    const std::string file(name);
    if (image.width != SHEET_WIDTH || image.height != SHEET_HEIGHT)
        return R::failure(file + ": the image is " + std::to_string(image.width) + "x" +
                          std::to_string(image.height) + "; a graphics sheet is 640x600");
    const std::size_t pixels = static_cast<std::size_t>(SHEET_WIDTH) * SHEET_HEIGHT;
    std::uint32_t colours[2] = {rgb_at(image, 0), rgb_at(image, 0)};
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t c = rgb_at(image, i);
        if (c == colours[0] || c == colours[1]) continue;
        if (colours[0] != colours[1])
            return R::failure(file + ": pixel (" + std::to_string(i % SHEET_WIDTH) + ", " +
                              std::to_string(i / SHEET_WIDTH) +
                              ") has a third colour; a graphics sheet has two");
        colours[1] = c;
    }
    std::uint32_t light = 0;
    bool one_set = false; // one-colour image: are its pixels set?
    if (colours[0] == colours[1]) {
        one_set = 2 * lightness(colours[0]) >= 255 * 1000;
    } else {
        const std::uint32_t l0 = lightness(colours[0]), l1 = lightness(colours[1]);
        if (l0 == l1)
            return R::failure(file + ": its two colours are equally light; the lighter one "
                                     "gives the set bits");
        light = l0 > l1 ? colours[0] : colours[1];
    }
    std::vector<std::uint8_t> bitmap(SHEET_BYTES, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t c = rgb_at(image, i);
        const bool set = colours[0] == colours[1] ? one_set : c == light;
        if (set) bitmap[i / 8] = static_cast<std::uint8_t>(bitmap[i / 8] | 0x80 >> (i % 8));
    }
    return bitmap;
}

} // namespace korvex
