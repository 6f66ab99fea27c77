// SPDX-License-Identifier: MIT
// The screenshots of --shots: PNGs made by our own deflate coder, read back
// by libspng (zlib's inflate) as the pictures given, whatever the data
// makes of the coder's paths (runs, rows repeated, noise that is stored,
// skewed literals over many blocks, codes that must be cut to 15 bits).
#include "image/deflate.h"
#include "image/png.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// An opaque image whose pixel (x, y) is colour(x, y) of the grey ramp k * 9
// (so up to 28 colours), or any RGB the function makes above 0xFFFFFF.
RgbaImage image_of(int w, int h, const std::function<std::uint32_t(int, int)>& colour) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = colour(x, y);
            const std::uint32_t rgb = c > 0xFFFFFF ? c & 0xFFFFFF : c * 9 * 0x010101u;
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
            p[3] = 255;
        }
    return image;
}

std::uint32_t noise(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct ShotCase {
    const char* name;
    RgbaImage image;
};

std::vector<ShotCase> shot_cases() {
    std::vector<ShotCase> cases;
    cases.push_back({"one_pixel", image_of(1, 1, [](int, int) { return 3u; })});
    cases.push_back({"flat_runs_past_258", image_of(640, 400, [](int, int) { return 1u; })});
    cases.push_back({"two_colours_odd_width", image_of(13, 7, [](int x, int y) {
                         return static_cast<std::uint32_t>((x * y) % 2);
                     })});
    cases.push_back({"four_colours_rows_repeat", image_of(37, 50, [](int x, int y) {
                         return static_cast<std::uint32_t>((x / 3 + y / 8) % 4);
                     })});
    cases.push_back({"sixteen_colours_text_like", image_of(640, 400, [](int x, int y) {
                         // glyph-like cells repeated along rows and down the screen
                         const int cell = (x / 8 * 7 + y / 16 * 3) % 11;
                         return static_cast<std::uint32_t>(
                             ((cell * 37 + (x % 8) * 5 + (y % 16)) % 7) == 0 ? 15 : cell % 3);
                     })});
    {
        std::uint32_t seed = 12345;
        cases.push_back({"noise_of_256_colours_is_stored", image_of(640, 400, [&](int, int) {
                             return 0x1000000u | (noise(seed) & 0xFF) * 0x010101u;
                         })});
    }
    {
        // Mostly one colour with the others scattered: literals of very
        // unequal counts, more of them than one block holds.
        std::uint32_t seed = 99;
        cases.push_back({"skewed_literals_over_blocks", image_of(640, 400, [&](int, int) {
                             const std::uint32_t r = noise(seed);
                             return r % 4 ? (r >> 8) % 2 : 2 + (r >> 8) % 20;
                         })});
    }
    {
        // Colour k appears in proportion to the k-th Fibonacci number, in a
        // scattered order: Huffman codes longer than 15 bits, cut to fit.
        std::vector<std::uint32_t> order;
        std::uint64_t a = 1, b = 1;
        for (std::uint32_t k = 0; k < 26; ++k) {
            order.insert(order.end(), std::min<std::uint64_t>(a, 200'000), k);
            const std::uint64_t next = a + b;
            a = b;
            b = next;
        }
        order.resize(640 * 400, 0);
        std::uint32_t seed = 7;
        for (std::size_t i = order.size() - 1; i > 0; --i)
            std::swap(order[i], order[noise(seed) % (i + 1)]);
        cases.push_back({"fibonacci_counts", image_of(640, 400, [&](int x, int y) {
                             return order[static_cast<std::size_t>(y) * 640 + x];
                         })});
    }
    {
        RgbaImage see_through =
            image_of(8, 8, [](int x, int) { return static_cast<std::uint32_t>(x); });
        see_through.pixels[3] = 128;
        cases.push_back({"not_opaque_goes_rgba", std::move(see_through)});
    }
    return cases;
}

// The coder's codes: complete (Kraft's sum exactly 1) and never longer than
// the limit, Fibonacci counts included (whose best code is as deep as
// there are symbols); where no cut is needed, the best code.
TEST(Screenshots, HuffmanCodesFitTheirLimit) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> freq;
        int limit;
        std::vector<std::uint8_t> want; // empty: only complete and within the limit
    };
    std::vector<std::uint32_t> fib30, fib19;
    for (std::uint32_t a = 1, b = 1, k = 0; k < 30; ++k) {
        fib30.push_back(a);
        if (k < 19) fib19.push_back(a);
        const std::uint32_t next = a + b;
        a = b;
        b = next;
    }
    const std::vector<Case> cases = {
        {"best", {1, 1, 2, 4, 0}, 15, {3, 3, 2, 1, 0}},
        {"one_symbol_gets_a_partner", {0, 0, 5}, 15, {1, 0, 1}},
        {"none", {0, 0, 0}, 15, {1, 1, 0}},
        {"fibonacci_30_in_15_bits", fib30, 15, {}},
        {"fibonacci_19_in_7_bits", fib19, 7, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> lengths(c.freq.size());
        huffman_code_lengths(c.freq, c.limit, lengths);
        if (!c.want.empty()) {
            EXPECT_EQ(lengths, c.want) << c.name;
        }
        std::uint64_t kraft = 0;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            EXPECT_LE(lengths[s], c.limit) << c.name;
            if (c.want.empty()) {
                EXPECT_NE(lengths[s], 0) << c.name << " " << s;
            }
            if (lengths[s]) kraft += std::uint64_t{1} << (c.limit - lengths[s]);
        }
        EXPECT_EQ(kraft, std::uint64_t{1} << c.limit) << c.name;
    }
}

// The stream's checksum against its definition, over stretches longer than
// the coder sums without reducing.
TEST(Screenshots, Adler32IsTheDefinitions) {
    const std::string wiki = "Wikipedia";
    EXPECT_EQ(adler32({reinterpret_cast<const std::uint8_t*>(wiki.data()), wiki.size()}),
              0x11E60398u);
    std::vector<std::uint8_t> data(100'003);
    std::uint32_t seed = 5;
    for (auto& b : data) b = static_cast<std::uint8_t>(noise(seed) | 0xF0);
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(adler32(data), b << 16 | a);
}

TEST(Screenshots, ReadBackAsThePicturesWritten) {
    const fs::path dir = scratch_dir("screenshot_png");
    ScreenshotWriter writer;
    for (const ShotCase& c : shot_cases()) {
        const fs::path file = dir / (std::string(c.name) + ".png");
        ASSERT_TRUE(writer.write(file, c.image).ok()) << c.name;
        const auto back = read_png(file);
        ASSERT_TRUE(back.ok()) << c.name << ": " << back.message();
        EXPECT_EQ(back->width, c.image.width) << c.name;
        EXPECT_EQ(back->height, c.image.height) << c.name;
        EXPECT_TRUE(back->pixels == c.image.pixels) << c.name;
    }
}

// Made for speed, the files stay in the range of zlib's default ones: the
// real screens of a run come out a little smaller than zlib's level 2 makes
// them (bench/shots); these made-up ones within three times, and noise at
// about its own size.
TEST(Screenshots, StaySmall) {
    const fs::path dir = scratch_dir("screenshot_png_size");
    ScreenshotWriter writer;
    for (const ShotCase& c : shot_cases()) {
        ASSERT_TRUE(writer.write(dir / "ours.png", c.image).ok());
        ASSERT_TRUE(write_indexed_png(dir / "zlib.png", c.image).ok());
        const auto ours = fs::file_size(dir / "ours.png"), zlib = fs::file_size(dir / "zlib.png");
        EXPECT_LE(ours, 3 * zlib + 64) << c.name << ": " << ours << " against " << zlib;
    }
}

TEST(Screenshots, TheSameScreenAgainIsTheSameFile) {
    const fs::path dir = scratch_dir("screenshot_png_again");
    const auto cases = shot_cases();
    const RgbaImage& a = cases[4].image;
    const RgbaImage& b = cases[3].image;
    ScreenshotWriter writer;
    ASSERT_TRUE(writer.write(dir / "1.png", a).ok());
    ASSERT_TRUE(writer.write(dir / "2.png", a).ok());
    ASSERT_TRUE(writer.write(dir / "3.png", b).ok());
    ASSERT_TRUE(writer.write(dir / "4.png", a).ok());
    EXPECT_EQ(file_bytes(dir / "1.png"), file_bytes(dir / "2.png"));
    EXPECT_EQ(file_bytes(dir / "1.png"), file_bytes(dir / "4.png"));
    const auto third = read_png(dir / "3.png");
    ASSERT_TRUE(third.ok());
    EXPECT_TRUE(third->pixels == b.pixels);
}

} // namespace
} // namespace korvex::test
