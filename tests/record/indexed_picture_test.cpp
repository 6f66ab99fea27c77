// SPDX-License-Identifier: MIT
// Pictures as colour numbers: the graphics screen drawn so against
// render_screen, and the GIF recorder given them against the same pictures
// in RGBA, byte for byte.
#include "display/font.h"
#include "record/gif_recorder.h"
#include "record/indexed_picture.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace korvex::test {
namespace {

using record::IndexedPicture;

std::vector<char> bytes_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IndexedPicture, GraphicsScreenIsWhatRenderScreenShows) {
    std::mt19937 rng(29);
    for (const int max_scan_line : {0x00, 0x01, 0x03, 0x40}) {
        VgaState vga;
        vga.mode = 0x12;
        vga.max_scan_line = static_cast<std::uint8_t>(max_scan_line);
        for (auto& plane : vga.planes)
            for (auto& b : plane) b = static_cast<std::uint8_t>(rng());
        for (auto& p : vga.palette) p = static_cast<std::uint8_t>(rng());
        for (auto& c : vga.dac)
            c = {static_cast<std::uint8_t>(rng() & 63), static_cast<std::uint8_t>(rng() & 63),
                 static_cast<std::uint8_t>(rng() & 63)};
        IndexedPicture picture;
        record::screen_colours(vga, picture);
        record::screen_rows(vga, 0, SCREEN_HEIGHT, picture);
        // Then some plane rows rewritten and only their screen rows drawn again.
        const int repeat = (max_scan_line & 0x1F) + 1;
        for (int r = 7; r < 40; ++r)
            for (auto& plane : vga.planes) plane[static_cast<std::size_t>(r) * 80 + 5] ^= 0x5A;
        record::screen_rows(vga, 7 * repeat, std::min(SCREEN_HEIGHT, 40 * repeat), picture);
        RgbaImage want, got;
        render_screen(vga, FONT, 0, want);
        record::expand(picture, got);
        EXPECT_EQ(got.pixels, want.pixels) << "max scan line " << max_scan_line;
        EXPECT_EQ(record::shown_plane_bytes(vga),
                  static_cast<std::size_t>((399 / repeat + 1) * 80));
    }
}

// Random steps of what a screen does: areas drawn in another number, one
// number or all of them recoloured (fade steps, some repeated), numbers
// made to share a colour, nothing at all, each with the rows it changed;
// now and then a picture in RGBA (as a text screen is given) between them.
TEST(IndexedPicture, GifRecorderMakesTheSameFileFromNumbersAsFromColours) {
    constexpr int W = 96, H = 60;
    const auto dir = scratch_dir("gif_indexed");
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        auto by_numbers = record::GifRecorder::create(dir / "numbers.gif", W, H);
        auto by_colours = record::GifRecorder::create(dir / "colours.gif", W, H);
        ASSERT_TRUE(by_numbers && by_colours);
        IndexedPicture p(W, H);
        for (int i = 0; i < 16; ++i)
            p.colours[static_cast<std::size_t>(i)] =
                record::rgba_word(static_cast<std::uint32_t>(i * 0x0F0B07 + 0x102030) & 0xFFFFFF);
        RgbaImage rgba(W, H);
        std::uint64_t t = 0;
        for (int step = 0; step < 300; ++step) {
            const unsigned what = rng() % 8;
            // The rows this step renumbers, as the recording says.
            p.changed_first = 0;
            p.changed_end = 0;
            if (what <= 2) { // an area in one number
                const int x0 = static_cast<int>(rng() % W), y0 = static_cast<int>(rng() % H);
                const int x1 = std::min(W, x0 + 1 + static_cast<int>(rng() % 40));
                const int y1 = std::min(H, y0 + 1 + static_cast<int>(rng() % 30));
                const auto n = static_cast<std::uint8_t>(rng() % 16);
                p.changed_first = y0;
                p.changed_end = y1;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        p.indices[static_cast<std::size_t>(y * W + x)] = n;
            } else if (what == 3) { // one number recoloured
                p.colours[rng() % 16] = record::rgba_word(rng() & 0xFFFFFF);
            } else if (what == 4) { // a fade: every colour halved, a few steps
                for (auto& c : p.colours) {
                    std::uint8_t b[4];
                    std::memcpy(b, &c, 4);
                    for (int k = 0; k < 3; ++k) b[k] = static_cast<std::uint8_t>(b[k] / 2);
                    std::memcpy(&c, b, 4);
                }
            } else if (what == 5) { // two numbers the same colour
                p.colours[rng() % 16] = p.colours[rng() % 16];
            } else if (what == 6 && step > 0) {
                // Nothing: the same picture again.
            } else { // a column of pixels, one number each
                const int x = static_cast<int>(rng() % W);
                p.changed_first = 0;
                p.changed_end = H;
                for (int y = 0; y < H; ++y)
                    p.indices[static_cast<std::size_t>(y * W + x)] =
                        static_cast<std::uint8_t>(rng() % 16);
            }
            t += 1 + rng() % 30'000'000;
            record::expand(p, rgba);
            ASSERT_TRUE((*by_colours)->add(rgba, t)) << step;
            if (rng() % 10 == 0)
                ASSERT_TRUE((*by_numbers)->add(rgba, t)) << step;
            else
                ASSERT_TRUE((*by_numbers)->add(p, t)) << step;
        }
        ASSERT_TRUE((*by_colours)->finish(t + 50'000'000));
        ASSERT_TRUE((*by_numbers)->finish(t + 50'000'000));
        EXPECT_EQ((*by_numbers)->stats().frames_stored, (*by_colours)->stats().frames_stored);
        EXPECT_EQ(bytes_of(dir / "numbers.gif"), bytes_of(dir / "colours.gif")) << "seed " << seed;
    }
}

} // namespace
} // namespace korvex::test
