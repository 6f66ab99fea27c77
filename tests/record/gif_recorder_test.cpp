// SPDX-License-Identifier: MIT
// The GIF recorder: pictures in, read back with giflib as a viewer plays them.
#include "platform/clock.h"
#include "record/gif_recorder.h"
#include "support/gif_reading.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korvex::test {
namespace {

using record::GifRecorder;

// Gives GifRecorder hand-painted pictures with nanosecond times, reads the finished file back
// through play_gif, and checks the rectangles, delays, colour tables and composed pixels. The
// small painting helpers build the inputs, so a test knows which pixels differ between two
// pictures. Playback tests add pictures in time order, call finish with the end time, and let the
// recorder go out of scope before reading. play_gif is asked in centiseconds, while F, one screen
// frame of about 14.268 ms, is in nanoseconds.
constexpr std::uint64_t F = cost::FRAME_NS;

// Takes the colour as 0xRRGGBB: 0x102030 gives the bytes 10, 20, 30. Alpha is 0xFF because
// play_gif writes 0xFF for each pixel it draws and the tests compare whole buffers, alpha
// included.
RgbaImage filled(int w, int h, std::uint32_t rgb) {
    RgbaImage im(w, h);
    for (int i = 0; i < w * h; ++i) {
        im.pixels[i * 4] = static_cast<std::uint8_t>(rgb >> 16);
        im.pixels[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
        im.pixels[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
        im.pixels[i * 4 + 3] = 0xFF;
    }
    return im;
}

// Both corners are inclusive: 4 to 20 covers 17 columns, and equal corners paint one pixel.
// Nothing is clipped, so the corners must lie inside the image. Alpha stays as it was.
void paint(RgbaImage& im, int x0, int y0, int x1, int y1, std::uint32_t rgb) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            std::uint8_t* p = &im.pixels[(y * im.width + x) * 4];
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
        }
}

// Changes one colour everywhere it appears, as a palette register does.
void recolour(RgbaImage& im, std::uint32_t from, std::uint32_t to) {
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (im.rgb(x, y) == from) paint(im, x, y, x, y, to);
}

// Five pictures give four frames, since b at 4F equals the picture before it and just lengthens
// that frame. Each later change fills its whole rectangle, so no frame here needs a transparent
// index.
TEST(GifRecorder, StoresOnlyWhatChangedAndPlaysBackTheSamePictures) {
    const auto file = scratch_dir("gif_changes") / "run.gif";
    RgbaImage a = filled(64, 40, 0x000000);
    paint(a, 4, 4, 20, 10, 0xFFFFFF);
    paint(a, 30, 20, 40, 30, 0x6474FF);
    RgbaImage b = a; // a small change
    paint(b, 10, 12, 13, 15, 0xFF0000);
    RgbaImage c = b; // one colour changed everywhere, as a fade step
    recolour(c, 0xFFFFFF, 0x808080);
    RgbaImage d = c; // one pixel
    paint(d, 63, 39, 63, 39, 0x808080);

    // Times: frames 0, 3 (b), 4 (b again: folds), 5 (c), 9 (d), end in frame 12.
    const std::vector<std::pair<const RgbaImage*, std::uint64_t>> given = {
        {&a, 0}, {&b, 3 * F}, {&b, 4 * F}, {&c, 5 * F}, {&d, 9 * F}};
    const std::uint64_t end = 12 * F + F / 2;
    {
        auto r = GifRecorder::create(file, 64, 40);
        ASSERT_TRUE(r) << r.message();
        for (const auto& [im, t] : given) ASSERT_TRUE((*r)->add(*im, t));
        ASSERT_TRUE((*r)->finish(end));
        EXPECT_EQ((*r)->stats().frames_given, 5u);
        EXPECT_EQ((*r)->stats().frames_stored, 4u);
        EXPECT_EQ((*r)->stats().bytes, std::filesystem::file_size(file));
    }

    // Rounds to the nearest centisecond, halves up: 3F is 42.8 ms and gives 4, 5F is 71.3 ms and
    // gives 7.
    auto cs = [](std::uint64_t ns) { return (ns + 5'000'000) / 10'000'000; };
    // One time inside each stored frame: 1, 6, 10 and 16 cs, where the frames cover 0-4, 4-7, 7-13
    // and 13-18.
    const PlayedGif g = play_gif(file, {cs(F), cs(4 * F), cs(7 * F), cs(11 * F)});
    ASSERT_EQ(g.error, "");
    EXPECT_TRUE(g.loops);
    ASSERT_EQ(g.frames.size(), 4u);
    ASSERT_EQ(g.shown.size(), 4u);
    EXPECT_EQ(g.shown[0].pixels, a.pixels);
    EXPECT_EQ(g.shown[1].pixels, b.pixels);
    EXPECT_EQ(g.shown[2].pixels, c.pixels);
    EXPECT_EQ(g.shown[3].pixels, d.pixels);

    struct Expected {
        int left, top, width, height;
        bool transparent;
        bool local_table;
        std::uint64_t from, to; // shown over these times
    };
    const Expected want[] = {
        {0, 0, 64, 40, false, false, 0, 3 * F},    // whole, the global table
        {10, 12, 4, 4, false, true, 3 * F, 5 * F}, // all of the rectangle changed
        {4, 4, 17, 7, false, true, 5 * F, 9 * F},  // the white rectangle, grey now
        {63, 39, 1, 1, false, true, 9 * F, end},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const GifFrameInfo& f = g.frames[i];
        EXPECT_EQ(f.left, want[i].left);
        EXPECT_EQ(f.top, want[i].top);
        EXPECT_EQ(f.width, want[i].width);
        EXPECT_EQ(f.height, want[i].height);
        EXPECT_EQ(f.transparent >= 0, want[i].transparent);
        EXPECT_EQ(f.local_table, want[i].local_table);
        EXPECT_EQ(f.disposal, 1); // leave in place
        // A delay is the difference of two rounded times, so the delays add up exactly to the
        // rounded end: 4 + 3 + 6 + 5 = 18.
        EXPECT_EQ(f.delay_cs, static_cast<int>(cs(want[i].to) - cs(want[i].from)));
    }
    EXPECT_EQ(g.duration_cs, cs(end));
}

TEST(GifRecorder, UnchangedPixelsInsideTheRectangleAreTransparent) {
    const auto file = scratch_dir("gif_transparent") / "run.gif";
    RgbaImage a = filled(32, 32, 0x102030);
    RgbaImage b = a;
    paint(b, 2, 2, 2, 2, 0xFFFFFF);     // two corners of a rectangle change,
    paint(b, 20, 25, 20, 25, 0xFFFFFF); // the pixels between them do not
    {
        auto r = GifRecorder::create(file, 32, 32);
        ASSERT_TRUE(r);
        ASSERT_TRUE((*r)->add(a, 0));
        ASSERT_TRUE((*r)->add(b, F));
        ASSERT_TRUE((*r)->finish(2 * F));
    }
    const PlayedGif g = play_gif(file, {2});
    ASSERT_EQ(g.frames.size(), 2u);
    const GifFrameInfo& f = g.frames[1];
    EXPECT_EQ(f.left, 2);
    EXPECT_EQ(f.top, 2);
    // The rectangle spans both changed pixels: columns 2 to 20 make 19, rows 2 to 25 make 24.
    EXPECT_EQ(f.width, 19);
    EXPECT_EQ(f.height, 24);
    EXPECT_GE(f.transparent, 0);
    EXPECT_EQ(f.colours, 2); // white and the transparent index
    ASSERT_EQ(g.shown.size(), 1u);
    EXPECT_EQ(g.shown[0].pixels, b.pixels);
}

// Every frame changes, at 70.086 Hz: each delay is 1 or 2 centiseconds and
// the rounding never drifts, however long the run.
TEST(GifRecorder, DelaysCarryTheirRoundingSoTheLengthIsTheRunsTime) {
    const auto file = scratch_dir("gif_delays") / "run.gif";
    const int frames = 1000;
    const std::uint64_t start = 7 * F; // a recording need not start at frame 0
    {
        auto r = GifRecorder::create(file, 8, 8);
        ASSERT_TRUE(r);
        // Black and white alternate, so no picture equals the one before it and none is folded
        // away.
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE((*r)->add(filled(8, 8, i % 2 ? 0xFFFFFF : 0), start + i * F));
        ASSERT_TRUE((*r)->finish(start + frames * F));
        // Time counts from the first picture: 1000F is 14268 ms, or 1427 cs, while counting from
        // zero would give 1437.
        EXPECT_EQ((*r)->stats().duration_cs, 1427u);
    }
    const PlayedGif g = play_gif(file);
    ASSERT_EQ(g.frames.size(), static_cast<std::size_t>(frames));
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < g.frames.size(); ++i) {
        const GifFrameInfo& f = g.frames[i];
        ASSERT_TRUE(f.delay_cs == 1 || f.delay_cs == 2) << "frame " << i;
        // After this line sum is the end of frame i, and rounding that running time keeps the
        // error within half a centisecond. Rounding each 14.268 ms by itself would give 1 cs every
        // time, 1000 cs in all.
        sum += static_cast<std::uint64_t>(f.delay_cs);
        // Where each frame starts on the GIF's clock is within 5 ms of where it did.
        const double real_ms = static_cast<double>((i + 1) * F) / 1e6;
        ASSERT_NEAR(static_cast<double>(sum) * 10, real_ms, 5.0) << "frame " << i;
    }
    EXPECT_EQ(g.duration_cs, 1427u); // 1000 frames of 14.268 ms
}

TEST(GifRecorder, AStillLongerThanADelayHoldsGoesOnInEmptyFrames) {
    const auto file = scratch_dir("gif_long") / "run.gif";
    // A GIF stores a delay as 16 bits of centiseconds, so one frame holds at most 65535, about
    // eleven minutes.
    const std::uint64_t minute = 60'000'000'000;
    RgbaImage a = filled(16, 16, 0x000000);
    RgbaImage b = a;
    paint(b, 3, 3, 5, 5, 0x00FF00);
    {
        auto r = GifRecorder::create(file, 16, 16);
        ASSERT_TRUE(r);
        ASSERT_TRUE((*r)->add(a, 0));
        ASSERT_TRUE((*r)->add(b, 25 * minute)); // 150000 cs: 65535 + 65535 + 18930
        ASSERT_TRUE((*r)->finish(25 * minute + F));
    }
    const PlayedGif g = play_gif(file, {25 * 6000 - 1, 25 * 6000});
    ASSERT_EQ(g.frames.size(), 4u);
    EXPECT_EQ(g.frames[0].delay_cs, 65535);
    EXPECT_EQ(g.frames[1].delay_cs, 65535);
    EXPECT_EQ(g.frames[2].delay_cs, 18930);
    EXPECT_EQ(g.frames[1].width * g.frames[1].height, 1);
    EXPECT_EQ(g.duration_cs, 25u * 6000 + 1);
    ASSERT_EQ(g.shown.size(), 2u);
    EXPECT_EQ(g.shown[0].pixels, a.pixels); // the empty frames change nothing
    EXPECT_EQ(g.shown[1].pixels, b.pixels);
}

TEST(GifRecorder, RefusesWhatAGifCannotHold) {
    const auto dir = scratch_dir("gif_errors");
    EXPECT_FALSE(GifRecorder::create(dir / "missing" / "run.gif"));

    auto r = GifRecorder::create(dir / "run.gif", 32, 32);
    ASSERT_TRUE(r);
    EXPECT_FALSE((*r)->add(filled(16, 16, 0), 0)); // another size
    RgbaImage many(32, 32);                        // 1024 colours
    // Red runs from 0 to 255 and green from 0 to 3, so the 256 x 4 = 1024 pixels all differ.
    for (int i = 0; i < 32 * 32; ++i) {
        many.pixels[i * 4] = static_cast<std::uint8_t>(i);
        many.pixels[i * 4 + 1] = static_cast<std::uint8_t>(i >> 8);
        many.pixels[i * 4 + 3] = 0xFF;
    }
    // The recorder has just refused a picture; that must not keep this call from reaching the
    // colour check.
    const Status s = (*r)->add(many, 0);
    EXPECT_FALSE(s);
    EXPECT_NE(s.message().find("255 colours"), std::string::npos) << s.message();
}

// The LZW coder against giflib's decoder: noise (the table fills and starts
// over many times), long runs (strings grow to the table's longest), each
// colour count from 2 to 255 (code sizes 2 to 8), and a picture of one
// colour.
TEST(GifRecorder, OwnLzwDecodesToThePicturesGiven) {
    const auto dir = scratch_dir("gif_lzw");
    std::uint32_t x = 2463534242u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (const int colours : {1, 2, 3, 4, 5, 16, 17, 100, 255}) {
        for (const bool runs : {false, true}) {
            SCOPED_TRACE(::testing::Message() << colours << " colours, runs " << runs);
            const auto file = dir / ("c" + std::to_string(colours) + (runs ? "r" : "n") + ".gif");
            RgbaImage im(320, 200);
            std::uint32_t c = 0;
            for (int i = 0; i < 320 * 200; ++i) {
                if (!runs || next() % 64 == 0) c = next() % static_cast<std::uint32_t>(colours);
                const std::uint32_t rgb = c * 0x010101u + (c & 1) * 0x400000u;
                im.pixels[i * 4] = static_cast<std::uint8_t>(rgb >> 16);
                im.pixels[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
                im.pixels[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
                im.pixels[i * 4 + 3] = 0xFF;
            }
            RgbaImage second = im; // a second frame over part of it, with transparency
            for (int i = 0; i < 320 * 200; i += 3) second.pixels[i * 4 + 1] ^= 0x20;
            {
                auto r = GifRecorder::create(file, 320, 200);
                ASSERT_TRUE(r);
                ASSERT_TRUE((*r)->add(im, 0));
                ASSERT_TRUE((*r)->add(second, F));
                ASSERT_TRUE((*r)->finish(2 * F));
            }
            const PlayedGif g = play_gif(file, {0});
            ASSERT_EQ(g.error, "");
            ASSERT_EQ(g.shown.size(), 1u);
            EXPECT_TRUE(g.shown[0].pixels == im.pixels);
            EXPECT_TRUE(g.last.pixels == second.pixels);
        }
    }
}

} // namespace
} // namespace korvex::test
