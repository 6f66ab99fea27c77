// SPDX-License-Identifier: MIT
// The processor's scaling of the picture: exact at whole multiples, and a
// changed picture row redoes the shown rows it reaches and no others.
#include "host/geometry.h"
#include "host/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace korvex::host {
namespace {

// Builds the source picture the tests share, so that a wrongly fetched pixel shows. The first byte
// follows the column and the second the row, both wrapping at 256; the third mixes the two, and
// the fourth is constant. Pixel (639, 399) holds 127, 143, 176, 255.
std::vector<std::uint8_t> stripes() {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(PICTURE_W) * PICTURE_H * 4);
    for (int y = 0; y < PICTURE_H; ++y)
        for (int x = 0; x < PICTURE_W; ++x) {
            std::uint8_t* q = &p[(static_cast<std::size_t>(y) * PICTURE_W + x) * 4];
            q[0] = static_cast<std::uint8_t>(x);
            q[1] = static_cast<std::uint8_t>(y);
            q[2] = static_cast<std::uint8_t>((x ^ y) * 5);
            q[3] = 0xFF;
        }
    return p;
}

TEST(Scaler, AWholeMultipleIsNearestNeighbourAndRedBlueSwapOnRequest) {
    const Rect framed = framed_size(2, true);
    const Layout l = fit_picture(framed.w, framed.h, true);
    ASSERT_EQ(l.picture.w, 1280);
    ASSERT_FALSE(l.smoothed);
    const auto src = stripes();
    for (const bool swap : {false, true}) {
        // A new scaler for each byte order has no earlier picture to compare with, so its first
        // update must report the full height.
        PictureScaler s;
        s.configure(l, swap);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(l.picture.w) * l.picture.h * 4);
        const RowSpan span = s.update(src.data(), out.data(), l.picture.w * 4);
        EXPECT_EQ(span.first, 0);
        EXPECT_EQ(span.last, l.picture.h);
        // Samples 0 and 1 share a source pixel, column 2 is the first of the next, and 799 and
        // 1279 are the far edges, which must read source row 399 and column 639.
        for (int y : {0, 1, 399, 799})
            for (int x : {0, 1, 2, 1279}) {
                const std::uint8_t* o = &out[(static_cast<std::size_t>(y) * l.picture.w + x) * 4];
                const std::uint8_t* i =
                    &src[(static_cast<std::size_t>(y / 2) * PICTURE_W + x / 2) * 4];
                EXPECT_EQ(o[0], swap ? i[2] : i[0]) << x << "," << y;
                EXPECT_EQ(o[1], i[1]);
                EXPECT_EQ(o[2], swap ? i[0] : i[2]);
                EXPECT_EQ(o[3], 0xFF);
            }
    }
}

TEST(Scaler, OnlyTheShownRowsThatAChangedRowReachesAreWritten) {
    const Rect framed = framed_size(2, false);
    const Layout l = fit_picture(framed.w, framed.h, false);
    ASSERT_EQ(l.picture.h, 960); // rows blended 400 -> 960
    ASSERT_TRUE(l.smoothed);
    auto src = stripes();
    PictureScaler s;
    s.configure(l, false);
    const std::size_t pitch = static_cast<std::size_t>(l.picture.w) * 4;
    std::vector<std::uint8_t> out(pitch * l.picture.h);
    s.update(src.data(), out.data(), static_cast<int>(pitch));
    // Kept as the reference for the redo below, since out is zeroed and partly rewritten before
    // then.
    const auto first = out;

    // The same picture again: nothing to do.
    EXPECT_TRUE(s.update(src.data(), out.data(), static_cast<int>(pitch)).empty());

    // Row 200 changes: the shown rows around 200 * 2.4 and no others.
    for (int x = 0; x < PICTURE_W; ++x) src[(200 * PICTURE_W + x) * 4 + 1] ^= 0x80;
    // Zeroing marks the rows that update leaves alone. A written row cannot pass for an untouched
    // one, as the second byte of source rows 199 to 201 is not zero, even after the flip.
    std::fill(out.begin(), out.end(), 0);
    const RowSpan span = s.update(src.data(), out.data(), static_cast<int>(pitch));
    ASSERT_FALSE(span.empty());
    // Source row 200 covers shown rows 480 to 482.4, and blending with its neighbours spreads it a
    // little to either side. The bounds leave room for that; last is exclusive.
    EXPECT_GE(span.first, 477);
    EXPECT_LE(span.last, 484);
    for (int y = 0; y < l.picture.h; ++y) {
        const bool inside = y >= span.first && y < span.last;
        const bool zero = std::all_of(out.begin() + y * pitch, out.begin() + (y + 1) * pitch,
                                      [](std::uint8_t b) { return b == 0; });
        // Checks both directions: a row written outside the span fails, and so does a row the span
        // claims but that was left zero.
        EXPECT_EQ(zero, !inside) << y;
    }

    // Scaled again whole after a new size, from the picture it kept.
    s.configure(l, false);
    std::vector<std::uint8_t> again(out.size());
    EXPECT_EQ(s.redo(again.data(), static_cast<int>(pitch)).last, l.picture.h);
    // redo takes no source, so the difference shows that the kept picture includes the flipped row
    // 200.
    EXPECT_NE(again, first);
    // Shown row 470 samples near source row 196, out of reach of the change, so the rows before it
    // must match the first output byte for byte.
    for (int y = 0; y < 470; ++y)
        EXPECT_EQ(std::memcmp(&again[y * pitch], &first[y * pitch], pitch), 0) << y;
}

// Every pixel of a smoothed picture, against the sampling written out
// plainly: each axis's two texels around the shown pixel's centre, weights
// in 256ths, across first, then down, each byte rounded. A whole multiple
// across (1280x960) and both axes blended (an odd window).
TEST(Scaler, SmoothedPixelsAreTheTwoTexelBlendsOfEachAxis) {
    // One shown position on one axis: source indices a and b, with w the share of b in 256ths and
    // 256 - w that of a.
    struct Tap {
        int a, b;
        unsigned w;
    };
    auto taps = [](int shown, int source, int upscale) {
        std::vector<Tap> out;
        const int texels = source * upscale;
        for (int i = 0; i < shown; ++i) {
            if (shown == texels) {
                out.push_back({i / upscale, i / upscale, 0});
                continue;
            }
            const double u = (i + 0.5) * texels / shown - 0.5;
            // floor and not a plain cast, because u is negative at the near edge when enlarging.
            // With 400 texels shown as 960, i = 0 gives u = -0.29, hence t0 = -1; i = 1 gives u =
            // 0.125, hence texels 0 and 1 with w = 32.
            int t0 = static_cast<int>(std::floor(u));
            unsigned w = static_cast<unsigned>(std::lround((u - std::floor(u)) * 256.0));
            // A fraction just below 1 rounds to 256, which means the next texel alone, so it is
            // carried into t0.
            if (w == 256) {
                ++t0;
                w = 0;
            }
            // t1 has to be taken before t0 is clamped. From t0 = -1 both end at texel 0, while
            // clamping first would blend in texel 1.
            const int t1 = std::clamp(t0 + 1, 0, texels - 1);
            t0 = std::clamp(t0, 0, texels - 1);
            // Texels repeat each source pixel upscale times. With upscale 2, texels 6 and 7 are
            // both pixel 3 and need no blend, while 7 and 8 blend pixels 3 and 4.
            const int a = t0 / upscale, b = t1 / upscale;
            out.push_back({a, a == b || w == 0 ? a : b, a == b ? 0 : w});
        }
        return out;
    };
    auto mix = [](std::uint8_t a, std::uint8_t b, unsigned w) {
        // Adding 128 rounds to nearest: 10 and 11 at w = 128 give 2816 >> 8 = 11. The largest sum,
        // 255 * 256 + 128, still shifts down to 255.
        return static_cast<std::uint8_t>((a * (256 - w) + b * w + 128) >> 8);
    };
    const auto src = stripes();
    const Rect framed = framed_size(2, false);
    for (const auto& [width, height] : {std::pair{framed.w, framed.h}, std::pair{1001, 703}}) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        const Layout l = fit_picture(width, height, false);
        ASSERT_TRUE(l.smoothed);
        PictureScaler s;
        s.configure(l, false);
        const std::size_t pitch = static_cast<std::size_t>(l.picture.w) * 4;
        std::vector<std::uint8_t> out(pitch * l.picture.h);
        s.update(src.data(), out.data(), static_cast<int>(pitch));
        const auto across = taps(l.picture.w, PICTURE_W, l.upscale_x);
        const auto down = taps(l.picture.h, PICTURE_H, l.upscale_y);
        for (int y = 0; y < l.picture.h; ++y)
            for (int x = 0; x < l.picture.w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const Tap& tx = across[static_cast<std::size_t>(x)];
                    const Tap& ty = down[static_cast<std::size_t>(y)];
                    auto at = [&](int row, int col) {
                        return src[(static_cast<std::size_t>(row) * PICTURE_W + col) * 4 + c];
                    };
                    // Both rows are rounded to bytes before the vertical blend, so swapping the
                    // axes could change a result by rounding alone.
                    const std::uint8_t top = mix(at(ty.a, tx.a), at(ty.a, tx.b), tx.w);
                    const std::uint8_t bottom = mix(at(ty.b, tx.a), at(ty.b, tx.b), tx.w);
                    ASSERT_EQ(out[y * pitch + x * 4 + c], mix(top, bottom, ty.w))
                        << x << "," << y << " channel " << c;
                }
    }
}

} // namespace
} // namespace korvex::host
