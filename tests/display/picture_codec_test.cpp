// SPDX-License-Identifier: MIT
// The backdrop's packed form: encoder and strict decoder, round trips and
// faults.
#include "authoring/picture_codec.h"
#include "display/palette.h"
#include "display/picture.h"
#include "display/screen.h"
#include "image/png.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

namespace korvex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Row = std::array<std::uint8_t, PICTURE_ROW_BYTES>;

// Overwrites one pixel as four bytes in the order R, G, B, alpha. rgb is 0xRRGGBB, and x and y
// must lie inside the image, as nothing here checks them. In a 640-wide image, pixel (7, 300)
// starts at byte (300 * 640 + 7) * 4 = 768,028.
void put(RgbaImage& image, int x, int y, std::uint32_t rgb, std::uint8_t alpha = 255) {
    std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
    p[3] = alpha;
}

// colour_at returns an index into the start palette, not an RGB value. The loops run over the
// whole screen, so a default-made RgbaImage has to be of screen size.
template <class F> RgbaImage image_of(F colour_at) {
    RgbaImage image;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) put(image, x, y, start_colour_rgb(colour_at(x, y)));
    return image;
}

// Rows that stress the run coder, one kind in each band of 25 screen rows.
RgbaImage edge_case_image() {
    return image_of([](int x, int y) {
        std::uint32_t h = static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u);
        h ^= h >> 13;
        // Bands 0 to 4 cover screen rows 0 to 124; the other eleven bands, rows 125 to 399, are
        // noise.
        switch (y / 25) {
        case 0:
            return y % 16; // one colour a row
        case 1:
            // Colours 15 and 0 differ in all four bits, so the bytes alternate between FFh and 00h
            // in every plane.
            return (x / 8) % 2 ? 15 : 0; // no two equal neighbouring bytes
        case 2:
            // 13 (1101b) and 2 (0010b) are complements, so each plane gets the runs of 2, not just
            // some of them.
            return (x / 16) % 2 ? 13 : 2; // byte runs of exactly 2
        case 3:
            return x < 8 * 78 ? (x / 8) % 2 * 5 : 9; // a run of 2 at the row's end
        case 4:
            return x < 8 ? 1 : 6; // one byte, then a run of 79
        default:
            // The cast keeps the lambda's deduced return type int, as in the other cases.
            return static_cast<int>(h % 16); // noise
        }
    });
}

// Builds a row from (count, value) pairs. The counts must add up to exactly 80: the check runs
// after the writes, and a shorter row would keep zeros at its end.
Row row_of(std::initializer_list<std::pair<int, std::uint8_t>> runs) {
    Row r{};
    std::size_t x = 0;
    for (const auto& [n, v] : runs)
        for (int i = 0; i < n; ++i) r[x++] = v;
    EXPECT_EQ(x, r.size());
    return r;
}

// Holds the values 0 to 79, so there is no run to find until a test plants one.
Row distinct_neighbours() {
    Row r{};
    for (std::size_t x = 0; x < r.size(); ++x) r[x] = static_cast<std::uint8_t>(x);
    return r;
}

// A count byte n up to 7Fh starts a literal of n + 1 bytes; from 80h it repeats the next byte 257
// - n times. So 4Fh is a literal of 80, B1h a repeat of 80, B2h a repeat of 79 and FFh a repeat of
// 2.
TEST(PackRow, TakesTheFewestBytes) {
    // The whole row as one literal costs 1 + 80 = 81 bytes. Splitting out a pair costs 39 + 2 + 41
    // = 82, a triple 39 + 2 + 40 = 81, and four equal bytes 39 + 2 + 39 = 80.
    Row single_pair = distinct_neighbours();
    single_pair[39] = single_pair[38]; // one pair in a row of distinct bytes: not worth a repeat
    Row triple = distinct_neighbours();
    triple[39] = triple[40] = triple[38]; // a repeat of 3 ties with the literal: one run wins
    Row quad = distinct_neighbours();
    quad[39] = quad[40] = quad[41] = quad[38]; // a repeat of 4 saves a byte

    // Here the pairs do pay: with no literal between them, forty repeats take 2 bytes each, one
    // byte less in total than the single literal.
    Row pairs{};
    for (std::size_t x = 0; x < pairs.size(); ++x) pairs[x] = static_cast<std::uint8_t>(x / 2);

    struct Case {
        const char* name;
        Row row;
        Bytes packed;
    };
    Bytes literal_all{0x4F};
    for (auto v : distinct_neighbours()) literal_all.push_back(v);
    const Case cases[] = {
        {"one colour", row_of({{80, 0xAB}}), {0xB1, 0xAB}},
        {"distinct neighbours", distinct_neighbours(), literal_all},
        {"79 and 1", row_of({{79, 7}, {1, 8}}), {0xB2, 7, 0x00, 8}},
        {"1 and 79", row_of({{1, 8}, {79, 7}}), {0x00, 8, 0xB2, 7}},
    };
    for (const auto& c : cases) EXPECT_EQ(pack_row(c.row), c.packed) << c.name;

    EXPECT_EQ(pack_row(pairs).size(), 80u); // forty repeats of 2
    EXPECT_EQ(pack_row(pairs)[0], 0xFF);
    EXPECT_EQ(pack_row(single_pair).size(), 81u);
    EXPECT_EQ(pack_row(triple).size(), 81u);
    // The size alone can't tell the tied packings apart; a first byte of 4Fh shows that the row
    // stayed one literal.
    EXPECT_EQ(pack_row(triple)[0], 0x4F);
    EXPECT_EQ(pack_row(quad).size(), 80u);
}

TEST(PackRow, EveryRowUnpacksToItself) {
    const Row rows[] = {row_of({{80, 0}}), distinct_neighbours(), row_of({{2, 1}, {76, 2}, {2, 3}}),
                        row_of({{1, 1}, {2, 2}, {1, 3}, {2, 4}, {74, 5}})};
    for (const auto& row : rows) {
        // The decoder takes only whole pictures, so the packed row is repeated for all 1600 rows.
        Bytes packed(PICTURE_MAGIC.begin(), PICTURE_MAGIC.end());
        const auto one = pack_row(row);
        for (std::size_t i = 0; i < PICTURE_ROWS; ++i)
            packed.insert(packed.end(), one.begin(), one.end());
        const auto unpacked = unpack_picture(packed);
        ASSERT_TRUE(unpacked.ok()) << unpacked.message();
        EXPECT_TRUE(std::equal(row.begin(), row.end(), unpacked->begin()));
        // The last row matches only if the decoder kept its place in the stream through all the
        // rows before it.
        EXPECT_TRUE(std::equal(row.begin(), row.end(), unpacked->end() - 80));
    }
}

TEST(EncodePicture, RoundTripsThroughTheToolkitAndTheReader) {
    const RgbaImage image = edge_case_image();
    const auto packed = encode_picture(image);
    ASSERT_TRUE(packed.ok()) << packed.message();
    EXPECT_TRUE(std::equal(PICTURE_MAGIC.begin(), PICTURE_MAGIC.end(), packed->begin()));

    const auto decoded = decode_picture_bytes(*packed);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    // The image contains colour 4, which is stored as 8. The pixels still match because both have
    // the same RGB in the start palette.
    EXPECT_EQ(decoded->pixels, image.pixels);

    // The reader, from the plane selection set_graphics_mode leaves.
    test::Machine m;
    set_graphics_mode(m.k);
    decode_picture(m.k, *packed);
    // The comparison below is of colours, not plane bits, so it depends on the DAC holding the
    // start palette.
    set_palette(m.k, START_PALETTE);
    EXPECT_EQ(m.screen().pixels, image.pixels);

    // One colour a row packs into 8 bytes a screen row.
    const auto flat = encode_picture(image_of([](int, int y) { return y % 16; }));
    ASSERT_TRUE(flat.ok());
    // Each screen row is four plane rows of a single byte value, and each of those packs into one
    // 2-byte repeat: 4 + 400 * 4 * 2 = 3204.
    EXPECT_EQ(flat->size(), 4 + 400 * 8u);
}

TEST(EncodePicture, TheTextColourIsStoredAsColourEight) {
    // Registers 4 and 8 start alike; 4 moves with the text fades, 8 never.
    const auto packed = encode_picture(image_of([](int, int) { return 4; }));
    ASSERT_TRUE(packed.ok());
    const auto rows = unpack_picture(*packed);
    ASSERT_TRUE(rows.ok());
    // Unpacked rows 0 to 3 hold bits 0 to 3 of the first screen row's pixels. Colour 8 is 1000b,
    // so only row 3 is set; colour 4 would have set row 2.
    for (int k = 0; k < 4; ++k) EXPECT_EQ((*rows)[k * 80], k == 3 ? 0xFF : 0x00) << "bit " << k;
}

TEST(EncodePicture, NamesTheFirstPixelThatIsNotInTheStartPalette) {
    RgbaImage bad_colour = edge_case_image();
    put(bad_colour, 7, 300, 0x123456);
    // Further left but one row lower: the scan goes row by row, so (7, 300) is still the first one
    // named.
    put(bad_colour, 3, 301, 0x123456);
    RgbaImage transparent = edge_case_image();
    // The colour is a valid one, which leaves alpha as the only fault, and the last pixel shows
    // that the check reaches the image's end.
    put(transparent, 639, 399, start_colour_rgb(2), 0);
    RgbaImage near_miss = edge_case_image();
    // Colour 2 is FFFFFFh, so the subtraction takes one from each component without a borrow and
    // gives FEFEFEh.
    put(near_miss, 0, 0, start_colour_rgb(2) - 0x010101);

    struct Case {
        const char* name;
        RgbaImage image;
        std::string message;
    };
    const Case cases[] = {
        {"size", RgbaImage(320, 200), "the image is 320x200, not 640x400"},
        {"colour", bad_colour,
         "pixel (7, 300) is #123456, not one of the start palette's sixteen colours (nearest: "
         "colour "
         "9, #142C4D); 2 pixels are off the palette ((7, 300) #123456, (3, 301) #123456); "
         "--snap-colours puts each on its nearest colour"},
        {"alpha", transparent,
         "pixel (639, 399) is #FFFFFF with alpha 0: every pixel must be opaque"},
        {"near miss", near_miss,
         "pixel (0, 0) is #FEFEFE, not one of the start palette's sixteen colours (nearest: colour "
         "2, "
         "#FFFFFF); 1 pixel is off the palette ((0, 0) #FEFEFE); --snap-colours puts each on its "
         "nearest colour"},
    };
    for (const auto& c : cases) {
        const auto r = encode_picture(c.image);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.message(), c.message) << c.name;
    }
}

// Unlike decode_picture, which clips a crossing run and stops quietly at a short stream's end,
// unpack_picture reports both as errors.
TEST(UnpackPicture, RejectsMalformedStreams) {
    Bytes crossing(PICTURE_MAGIC.begin(), PICTURE_MAGIC.end());
    // D9h is 217, and 257 - 217 = 40. Its run takes bytes 4 and 5, so the faulty count byte is at
    // byte 6.
    crossing.insert(crossing.end(), {0xD9, 0x11, 0x80, 0x22}); // 40, then 129 with 40 left
    Bytes short_stream(PICTURE_MAGIC.begin(), PICTURE_MAGIC.end());
    for (int i = 0; i < 5; ++i) short_stream.insert(short_stream.end(), {0xB1, 0x00});
    // The literal asks for 80 bytes and gets 2. The message gives the stream's end, 4 + 5 * 2 + 3
    // = 17, not the place where the run began.
    short_stream.insert(short_stream.end(), {0x4F, 1, 2});
    struct Case {
        const char* name;
        Bytes packed;
        std::string message;
    };
    const Case cases[] = {
        {"crossing", crossing,
         "the repeat run of 129 bytes at byte 6 crosses the end of row 0 (40 bytes left)"},
        {"short", short_stream, "the run stream ends at byte 17 in row 5 of 1600"},
        {"no header", Bytes{1, 2}, "the item is 2 bytes, shorter than its 4-byte header"},
    };
    for (const auto& c : cases) {
        const auto r = unpack_picture(c.packed);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.message(), c.message) << c.name;
    }
}

TEST(PictureFiles, EncodeAndDecodeNameTheFileInTheirErrors) {
    const auto dir = test::scratch_dir("picture_files");
    const RgbaImage image = edge_case_image();
    ASSERT_TRUE(write_png(dir / "in.png", image).ok());

    const Status enc = encode_picture_file(dir / "in.png", dir / "item.bin");
    ASSERT_TRUE(enc.ok()) << enc.message();
    const Status dec = decode_picture_file(dir / "item.bin", dir / "out.png");
    ASSERT_TRUE(dec.ok()) << dec.message();
    const auto back = read_png(dir / "out.png");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->pixels, image.pixels);

    RgbaImage bad = image;
    put(bad, 1, 2, 0x000000);
    ASSERT_TRUE(write_png(dir / "bad.png", bad).ok());
    const Status bad_enc = encode_picture_file(dir / "bad.png", dir / "bad.bin");
    // rfind from position 0 matches only at the start of the message, so this checks the file name
    // and the pixel and leaves the rest of the wording open.
    EXPECT_EQ(bad_enc.message().rfind((dir / "bad.png").string() + ": pixel (1, 2) is #000000", 0),
              0u)
        << bad_enc.message();

    {
        // The inner scope closes the file, so its bytes are written out before the decoder opens
        // it.
        std::ofstream f(dir / "cut.bin", std::ios::binary);
        // Four header bytes and a repeat count with no value after it. The length is given because
        // the data is binary, not text.
        f.write("KVXP\xB1", 5);
    }
    const Status cut = decode_picture_file(dir / "cut.bin", dir / "cut.png");
    EXPECT_EQ(cut.message(),
              (dir / "cut.bin").string() + ": the run stream ends at byte 5 in row 0 of 1600");
    // A failed decode must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "cut.png"));
}

} // namespace
} // namespace korvex
