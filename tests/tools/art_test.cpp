// SPDX-License-Identifier: MIT
// The toolkit's art checks: indexed PNGs, pixels off the palette counted and
// snapped, the sheet's odd pixel named, and the backdrop's placement rules.
#include "authoring/art_rules.h"
#include "authoring/picture_codec.h"
#include "authoring/sheet_codec.h"
#include "image/png.h"
#include "issue_source.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// Each pixel is four bytes in R, G, B, A order, so pixel (x, y) starts at byte (y * width + x) *
// 4; x and y must lie inside the image. Alpha is set to 255, which keeps painted pixels opaque for
// the codecs the tests below pass them to.
void paint(RgbaImage& image, int x, int y, std::uint32_t rgb) {
    std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
    p[3] = 255;
}

RgbaImage flat(int w, int h, std::uint32_t rgb) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) paint(image, x, y, rgb);
    return image;
}

TEST(IndexedPng, WritesTheFewestBitsAPixelAndReadsBackTheSamePixels) {
    const fs::path dir = scratch_dir("indexed-png");
    const RgbaImage backdrop = stand_in_backdrop(); // fifteen start colours
    ASSERT_TRUE(write_indexed_png(dir / "b.png", backdrop).ok());
    ASSERT_TRUE(write_png(dir / "b-rgba.png", backdrop).ok());
    // In a PNG the 8-byte signature, the header chunk's length and type (8 bytes) and the width
    // and height (8 bytes) come first, so byte 24 is the bit depth and byte 25 the colour type.
    // Fifteen colours do not fit in 2 bits, hence 4.
    const auto bytes = read_bytes(dir / "b.png");
    EXPECT_EQ(bytes[24], 4) << "bit depth";
    EXPECT_EQ(bytes[25], 3) << "colour type: indexed";
    // Holds when the indexed file is smaller than two thirds of the RGBA file.
    EXPECT_LT(bytes.size() * 3, read_bytes(dir / "b-rgba.png").size() * 2);
    auto back = read_png(dir / "b.png");
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(back->pixels, backdrop.pixels);

    const RgbaImage sheet = stand_in_sheet(); // two colours: one bit a pixel
    ASSERT_TRUE(write_indexed_png(dir / "s.png", sheet).ok());
    EXPECT_EQ(read_bytes(dir / "s.png")[24], 1);
    EXPECT_EQ(read_png(dir / "s.png")->pixels, sheet.pixels);
}

TEST(Backdrop, OffPaletteErrorsCountThePixelsAndSnappingPutsThemOnTheNearestColour) {
    RgbaImage image = flat(640, 400, start_colour_rgb(0));
    for (int x = 0; x < 7; ++x) paint(image, 10 + x, 20, 0x050505);
    // One step away from colour 9, so it is off the palette yet has an obvious colour to snap to.
    // With the seven pixels above that makes 8; it lies on a later row and so falls outside the
    // five the message lists.
    paint(image, 3, 30, start_colour_rgb(9) + 0x010101);
    auto refused = picture_colours(image);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(),
              "pixel (10, 20) is #050505, not one of the start palette's sixteen colours (nearest: "
              "colour 1, #041C3C); 8 pixels are off the palette (the first 5: (10, 20) #050505, "
              "(11, 20) #050505, (12, 20) #050505, (13, 20) #050505, (14, 20) #050505); "
              "--snap-colours puts "
              "each on its nearest colour");
    std::size_t snapped = 0;
    auto colours = picture_colours(image, true, &snapped);
    ASSERT_TRUE(colours.ok()) << colours.message();
    EXPECT_EQ(snapped, 8u);
    // The result is one index per pixel, row by row: 20 * 640 + 12 is pixel (12, 20), one of the
    // seven.
    EXPECT_EQ((*colours)[20 * 640 + 12], 1);
    EXPECT_EQ((*colours)[30 * 640 + 3], 9);
}

TEST(Sheet, AThirdColourNamesTheOddPixelEvenWhenItComesFirst) {
    // A grey pixel before any white one: the fault is the grey, not the white.
    RgbaImage image = flat(640, 600, 0x000000);
    paint(image, 2, 0, 0x808080);
    // The counts decide which two colours are the sheet's own: 64 white pixels against 1 grey, on
    // black. Taking the first two colours met would keep black and grey and blame the white row.
    for (int x = 0; x < 64; ++x) paint(image, x, 5, 0xFFFFFF);
    auto sheet = image_to_sheet(image, "sheet.png");
    ASSERT_FALSE(sheet.ok());
    EXPECT_EQ(sheet.message(), "sheet.png: pixel (2, 0) is #808080, a third colour; a graphics "
                               "sheet has two (here #000000 and #FFFFFF, the most common); 1 pixel "
                               "is of other colours");
}

TEST(Backdrop, PlacementRulesNameThePixelsThatBreakThem) {
    auto sample = read_png(fs::path(KORVEX_SOURCE_DIR) / "magazine" / "art" / "backdrop.png");
    ASSERT_TRUE(sample.ok()) << sample.message();
    EXPECT_TRUE(backdrop_placement_faults(*picture_colours(*sample)).empty());

    // Palette indices row by row, so [10 * 640 + 20] is the pixel the messages call (20, 10).
    // Colour 0 breaks none of the rules.
    ColourIndices colours(640 * 400, 0);
    colours[10 * 640 + 20] = 5;   // bit 2 under the text page
    colours[100 * 640 + 200] = 1; // not 0 in the pane
    colours[50 * 640 + 600] = 11; // bit 3 in the column's band
    colours[380 * 640 + 20] = 5;  // below the text page: allowed
    const auto faults = backdrop_placement_faults(colours);
    // One fault per rule, in a fixed order. Colours 1 (0001) and 11 (1011) have bit 2 clear, so
    // those two pixels add nothing to the text page's count although they lie in its rows.
    ASSERT_EQ(faults.size(), 3u);
    // Colour 5 is 0101; without bit 2 it shows as 1, which is 4 lower.
    EXPECT_EQ(faults[0], "1 pixel of rows 0-338 use colours 4-7 or 12-15; the text page takes bit "
                         "2 over there, so they show 4 lower while the menu stands (the first: "
                         "pixel (20, 10) colour 5)");
    EXPECT_TRUE(faults[1].starts_with("1 pixel of the menu's pane")) << faults[1];
    EXPECT_TRUE(faults[1].ends_with("(the first: pixel (200, 100) colour 1)")) << faults[1];
    EXPECT_TRUE(faults[2].starts_with("1 pixel of the column's band")) << faults[2];
    EXPECT_TRUE(faults[2].ends_with("(the first: pixel (600, 50) colour 11)")) << faults[2];
}

} // namespace
} // namespace korvex::test
