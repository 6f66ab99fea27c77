// SPDX-License-Identifier: MIT
// The processor's scaling of the picture: exact at whole multiples, and a
// changed picture row redoes the shown rows it reaches and no others.
#include "host/geometry.h"
#include "host/scaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace korvex::host {
namespace {

// Tests the scaler on a made-up picture whose bytes depend on column and row, so a misplaced pixel
// or swapped channel shows up. A layout from the geometry functions configures the scaler, and
// update then compares the picture with the one it kept and returns the span of rows it wrote. The
// first test checks pixels at an exact double size, the second which rows are rewritten in a
// blended layout. The scaler has to be configured before its first update.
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
    // The sample positions below, up to 1279 and 799, rely on this exact double size.
    ASSERT_EQ(l.picture.w, 1280);
    ASSERT_FALSE(l.smoothed);
    const auto src = stripes();
    for (const bool swap : {false, true}) {
        PictureScaler s;
        s.configure(l, swap);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(l.picture.w) * l.picture.h * 4);
        const RowSpan span = s.update(src.data(), out.data(), l.picture.w * 4);
        EXPECT_EQ(span.first, 0);
        // The end of the span is exclusive, and a first update writes the whole picture.
        EXPECT_EQ(span.last, l.picture.h);
        for (int y : {0, 1, 399, 799})
            for (int x : {0, 1, 2, 1279}) {
                const std::uint8_t* o = &out[(static_cast<std::size_t>(y) * l.picture.w + x) * 4];
                // At double size output pixels 0 and 1 both come from source pixel 0, so halving
                // the position finds the expected pixel.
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
    const auto first = out;

    // The same picture again: nothing to do.
    EXPECT_TRUE(s.update(src.data(), out.data(), static_cast<int>(pitch)).empty());

    // Row 200 changes: the shown rows around 200 * 2.4 and no others.
    for (int x = 0; x < PICTURE_W; ++x) src[(200 * PICTURE_W + x) * 4 + 1] ^= 0x80;
    // Zero now marks a row that was not written, as the picture has 0xFF in each pixel's fourth
    // byte.
    std::fill(out.begin(), out.end(), 0);
    const RowSpan span = s.update(src.data(), out.data(), static_cast<int>(pitch));
    ASSERT_FALSE(span.empty());
    // Source row 200 covers shown rows 480 to about 482.4, and blending lets it reach slightly
    // further on both sides.
    EXPECT_GE(span.first, 477);
    EXPECT_LE(span.last, 484);
    for (int y = 0; y < l.picture.h; ++y) {
        const bool inside = y >= span.first && y < span.last;
        const bool zero = std::all_of(out.begin() + y * pitch, out.begin() + (y + 1) * pitch,
                                      [](std::uint8_t b) { return b == 0; });
        EXPECT_EQ(zero, !inside) << y;
    }

    // Scaled again whole after a new size, from the picture it kept.
    s.configure(l, false);
    std::vector<std::uint8_t> again(out.size());
    // No source is passed, so the rows come from the picture kept at the last update, with row 200
    // already changed. That is why the result differs from the first output, yet matches it above
    // row 470, which the change does not reach.
    EXPECT_EQ(s.redo(again.data(), static_cast<int>(pitch)).last, l.picture.h);
    EXPECT_NE(again, first);
    for (int y = 0; y < 470; ++y)
        EXPECT_EQ(std::memcmp(&again[y * pitch], &first[y * pitch], pitch), 0) << y;
}

} // namespace
} // namespace korvex::host
