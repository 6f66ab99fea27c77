// SPDX-License-Identifier: MIT
// The graphics sheet for the toolkit: a two-colour PNG to the one-plane sheet
// and back.
#include "authoring/sheet_codec.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "display/buffers.h"

#include <cassert>

namespace korvex {

namespace {

// Leaves out the fourth byte, alpha, so pixels that differ only in transparency count as one
// colour.
std::uint32_t rgb_at(const RgbaImage& image, std::size_t pixel) {
    const std::uint8_t* p = &image.pixels[pixel * 4];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// The weights add up to 1,000, so white comes to 255,000 and integers suffice.
std::uint32_t lightness(std::uint32_t rgb) {
    return 299 * (rgb >> 16) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF);
}

} // namespace

RgbaImage sheet_to_image(std::span<const std::uint8_t> bitmap) {
    assert(bitmap.size() == SHEET_BYTES);
    RgbaImage image(SHEET_WIDTH, SHEET_HEIGHT);
    for (std::size_t pixel = 0; pixel < static_cast<std::size_t>(SHEET_WIDTH) * SHEET_HEIGHT;
         ++pixel) {
        // Rows are a whole 80 bytes without padding, so the pixel number runs straight on across
        // them. Pixel 9 is bit 6 of byte 1.
        const bool set = bitmap[pixel / 8] >> (7 - pixel % 8) & 1;
        std::uint8_t* p = &image.pixels[pixel * 4];
        p[0] = p[1] = p[2] = set ? 0xFF : 0x00;
        p[3] = 0xFF;
    }
    return image;
}

// Counts every colour first and picks the sheet's two from the counts, so a few stray pixels near
// the top are reported as the fault instead of being taken for one of the pair.
Result<std::vector<std::uint8_t>> image_to_sheet(const RgbaImage& image, std::string_view name) {
    using R = Result<std::vector<std::uint8_t>>;
    const std::string file(name);
    if (image.width != SHEET_WIDTH || image.height != SHEET_HEIGHT)
        return R::failure(file + ": the image is " + std::to_string(image.width) + "x" +
                          std::to_string(image.height) + "; a graphics sheet is 640x600");
    const std::size_t pixels = static_cast<std::size_t>(SHEET_WIDTH) * SHEET_HEIGHT;
    // The sheet's two colours are the two most common; any other is at fault.
    std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> seen; // colour -> count, first
    for (std::size_t i = 0; i < pixels; ++i) {
        // Only a new colour stores i, so the second number stays the colour's first pixel while
        // the count grows.
        auto [it, fresh] = seen.try_emplace(rgb_at(image, i), 0, i);
        ++it->second.first;
    }
    std::vector<std::pair<std::size_t, std::uint32_t>> by_count;
    for (const auto& [c, v] : seen) by_count.emplace_back(v.first, c);
    // Equal counts are ordered by first appearance. No two colours share a first pixel, so the
    // order, and with it the message, is always the same for an image.
    std::sort(by_count.begin(), by_count.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first
                                  : seen[a.second].second < seen[b.second].second;
    });
    // A one-colour image fills both places with the same colour; the equality tests below rely on
    // that to recognise it.
    std::uint32_t colours[2] = {by_count[0].second,
                                by_count.size() > 1 ? by_count[1].second : by_count[0].second};
    if (by_count.size() > 2) {
        // Starts past the last pixel so that any real position is smaller. Position 1285 is
        // reported as (5, 2), being 2 * 640 + 5.
        std::size_t first = pixels, others = 0;
        for (std::size_t k = 2; k < by_count.size(); ++k) {
            others += by_count[k].first;
            first = std::min(first, seen[by_count[k].second].second);
        }
        char rgb[8];
        // Each call returns its own string, so the message can use several although they share one
        // buffer.
        const auto hex = [&](std::uint32_t c) {
            std::snprintf(rgb, sizeof rgb, "#%06X", c);
            return std::string(rgb);
        };
        return R::failure(
            file + ": pixel (" + std::to_string(first % SHEET_WIDTH) + ", " +
            std::to_string(first / SHEET_WIDTH) + ") is " + hex(rgb_at(image, first)) +
            ", a third colour; a graphics sheet has two (here " + hex(colours[0]) + " and " +
            hex(colours[1]) + ", the most common); " + std::to_string(others) + " pixel" +
            (others == 1 ? " is" : "s are") + " of other colours");
    }
    std::uint32_t light = 0;
    bool one_set = false; // one-colour image: are its pixels set?
    if (colours[0] == colours[1]) {
        // Doubling avoids a fraction: grey 128 gives 256,000 against 255,000 and sets every bit,
        // grey 127 gives 254,000 and sets none.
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
        // Mirrors sheet_to_image: pixel 9 sets 0x40 in byte 1. The bitmap starts zeroed, so clear
        // pixels need no write.
        if (set) bitmap[i / 8] = static_cast<std::uint8_t>(bitmap[i / 8] | 0x80 >> (i % 8));
    }
    return bitmap;
}

} // namespace korvex
