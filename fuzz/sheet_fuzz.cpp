// SPDX-License-Identifier: MIT
// The graphics sheet's codec over arbitrary bitmaps and two-colour images.
//
// Input: two colours (3 bytes each, red first), an alpha byte, then the
// bitmap's bytes, repeated to its 48,000. The bitmap drawn by sheet_to_image
// comes back exactly; the same bitmap drawn in the two colours comes back
// as the bits of the lighter colour (lightness 299 R + 587 G + 114 B), as
// all bits or none for an image of one colour, and is refused when two
// different colours are equally light.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "authoring/sheet_codec.h"

namespace korvex::fuzz {

namespace {

std::uint32_t lightness(std::uint32_t rgb) {
    return 299 * (rgb >> 16) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF);
}

} // namespace

int sheet_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint32_t a =
        static_cast<std::uint32_t>(in.byte()) << 16 | in.byte() << 8 | in.byte();
    const std::uint32_t b =
        static_cast<std::uint32_t>(in.byte()) << 16 | in.byte() << 8 | in.byte();
    const std::uint8_t alpha = in.byte();
    const auto pattern = in.rest();
    Bytes bitmap(48'000, 0);
    if (!pattern.empty())
        for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = pattern[i % pattern.size()];

    const auto plain = image_to_sheet(sheet_to_image(bitmap), "sheet.png");
    KORVEX_FUZZ_CHECK(plain.ok() && *plain == bitmap,
                      "the bitmap does not come back through its image");

    RgbaImage image(SHEET_WIDTH, SHEET_HEIGHT);
    bool any_set = false, any_clear = false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(SHEET_WIDTH) * SHEET_HEIGHT; ++i) {
        const bool set = bitmap[i / 8] >> (7 - i % 8) & 1;
        (set ? any_set : any_clear) = true;
        const std::uint32_t c = set ? a : b;
        std::uint8_t* p = &image.pixels[i * 4];
        p[0] = static_cast<std::uint8_t>(c >> 16);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c);
        p[3] = alpha;
    }
    const auto sheet = image_to_sheet(image, "sheet.png");
    Bytes expect = bitmap;
    if (!any_set || !any_clear || a == b) {
        // One colour: all bits when it is at least half as light as white.
        const std::uint32_t only = any_set ? a : b;
        const bool on = 2 * lightness(only) >= 255'000;
        for (std::size_t i = 0; i < expect.size(); ++i) expect[i] = on ? 0xFF : 0x00;
    } else if (lightness(a) == lightness(b)) {
        KORVEX_FUZZ_CHECK(!sheet.ok(), "two equally light colours taken");
        check_message(sheet.message(), "sheet.png");
        return 0;
    } else if (lightness(b) > lightness(a)) {
        for (auto& v : expect) v = static_cast<std::uint8_t>(~v);
    }
    KORVEX_FUZZ_CHECK(sheet.ok(), "a two-colour image refused: " + sheet.message());
    KORVEX_FUZZ_CHECK(*sheet == expect, "the bits are not those of the lighter colour");
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::sheet_one(data, size);
}
#endif
