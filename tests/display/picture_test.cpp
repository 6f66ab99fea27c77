// SPDX-License-Identifier: MIT
// decode_picture on the screen: plane order, cut-short streams, the backdrop
// as drawn.
#include "display/palette.h"
#include "display/picture.h"
#include "display/screen.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace korvex {
namespace {

using test::Machine;
using Bytes = std::vector<std::uint8_t>;

// A machine as set_graphics_mode leaves it: planes zero, all four enabled.
struct Screen {
    Machine m;
    Screen() {
        set_graphics_mode(m.k);
        m.pc.trace().enabled = true;
    }
    void decode(const Bytes& packed) { decode_picture(m.k, packed); }
    std::uint8_t at(int plane, int row, int column) const {
        return m.vga().plane_byte(plane, row, column);
    }
    // True when planes first_plane to 3 hold only zeros from offset on.
    bool planes_zero_from(std::size_t offset, int first_plane = 0) const {
        for (int plane = first_plane; plane < 4; ++plane)
            if (const auto& p = m.vga().planes[plane];
                !std::all_of(p.begin() + static_cast<std::ptrdiff_t>(offset), p.end(),
                             [](auto v) { return v == 0; }))
                return false;
        return true;
    }
};

Bytes header(std::uint8_t fill = 0) {
    return Bytes(4, fill);
}

// The content of unpacked row i, byte x: different in every row and byte.
std::uint8_t pattern(std::size_t i, std::size_t x) {
    return static_cast<std::uint8_t>(i * 7 + x * 13 + i / 37);
}

// Every row one literal of 80 bytes (count byte 4Fh).
Bytes literal_picture(std::uint8_t header_fill = 0) {
    Bytes s = header(header_fill);
    for (std::size_t i = 0; i < 1600; ++i) {
        s.push_back(0x4F);
        for (std::size_t x = 0; x < 80; ++x) s.push_back(pattern(i, x));
    }
    return s;
}

void append_row(Bytes& s, std::uint8_t value) {
    s.push_back(0xB1); // a repeat of 80
    s.push_back(value);
}

TEST(DecodePicture, RowKOfEachGroupLandsInPlaneKPlusThree) {
    Screen s;
    s.decode(literal_picture());
    for (int y : {0, 1, 200, 338, 399})
        for (int k = 0; k < 4; ++k)
            for (int x : {0, 41, 79})
                ASSERT_EQ(s.at((k + 3) % 4, y, x), pattern(4u * y + k, x))
                    << "row " << y << " k " << k;
    EXPECT_EQ(s.m.vga().map_mask, 0x08); // plane 3 left selected
    EXPECT_TRUE(s.planes_zero_from(32'000));
    EXPECT_TRUE(s.m.events(Service::WaitRetrace).empty());

    // The first row goes out through all four planes; the next three
    // overwrite planes 0 to 2, and the cycle selects 0, 1, 2, 3 in turn.
    const auto blocks = s.m.events(Service::VramBlock);
    ASSERT_EQ(blocks.size(), 1600u);
    EXPECT_EQ(blocks[0].c, 0x0Fu);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(blocks[i].c, 1u << ((i + 3) % 4)) << i;
    EXPECT_EQ(blocks[4].a, 80u); // screen row 1
}

TEST(DecodePicture, RowsOfOneRepeatPackInEightBytesAScreenRow) {
    Screen s;
    Bytes p = header();
    for (std::size_t i = 0; i < 1600; ++i) append_row(p, static_cast<std::uint8_t>(i));
    ASSERT_EQ(p.size(), 4 + 400 * 8u);
    s.decode(p);
    for (int y : {0, 7, 399})
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(s.at((k + 3) % 4, y, 33), static_cast<std::uint8_t>(4 * y + k));
    EXPECT_EQ(s.m.events(Service::VramFill).size(), 1600u);
    EXPECT_TRUE(s.m.events(Service::VramBlock).empty());
}

TEST(DecodePicture, CountBytesZeroAndFFAndTheLongestRuns) {
    struct Case {
        const char* name;
        Bytes row;    // the runs of unpacked row 0
        Bytes expect; // its first bytes, as plane 3 holds them
    };
    const Case cases[] = {
        {"00h copies one byte, FFh writes two",
         {0x00, 0xAA, 0xFF, 0xBB, 0xB4, 0xCC},
         {0xAA, 0xBB, 0xBB, 0xCC}},
        {"a repeat of 2 between literals",
         {0x01, 1, 2, 0xFF, 3, 0x00, 4, 0xB6, 5},
         {1, 2, 3, 3, 4, 5}},
        {"a repeat of 80 after nothing", {0xB1, 0x77}, {0x77, 0x77}},
    };
    for (const auto& c : cases) {
        Screen s;
        Bytes p = header();
        p.insert(p.end(), c.row.begin(), c.row.end());
        for (int i = 1; i < 1600; ++i) append_row(p, 0x11);
        s.decode(p);
        for (std::size_t x = 0; x < c.expect.size(); ++x)
            EXPECT_EQ(s.at(3, 0, int(x)), c.expect[x]) << c.name << " byte " << x;
        EXPECT_EQ(s.at(3, 0, 79), c.expect.back()) << c.name;
        EXPECT_EQ(s.at(0, 0, 0), 0x11) << c.name; // the next row starts where it should
        EXPECT_EQ(s.at(2, 399, 79), 0x11) << c.name;
    }
}

TEST(DecodePicture, TheHeaderIsNeverRead) {
    Screen a, b;
    a.decode(literal_picture(0x00));
    b.decode(literal_picture(0xFF));
    EXPECT_EQ(a.m.vga().planes, b.m.vga().planes);
}

TEST(DecodePicture, RunsCrossingARowEndAreClippedThere) {
    // 7Fh: a literal of 128, 80h: a repeat of 129, the longest runs; in a
    // row of 80 they always cross its end. The clipped literal's other 48
    // bytes are skipped, so the next run is read where it begins.
    Screen s;
    Bytes p = header();
    p.push_back(0x7F);
    for (int i = 0; i < 128; ++i) p.push_back(static_cast<std::uint8_t>(i + 1));
    p.insert(p.end(), {0xD9, 0x22, 0x80, 0x33}); // 40 of 22h, then 129 of 33h with 40 left
    for (int i = 2; i < 1600; ++i) append_row(p, 0x44);
    s.decode(p);
    EXPECT_EQ(s.at(3, 0, 0), 1);
    EXPECT_EQ(s.at(3, 0, 79), 80);
    EXPECT_EQ(s.at(0, 0, 39), 0x22);
    EXPECT_EQ(s.at(0, 0, 40), 0x33);
    EXPECT_EQ(s.at(0, 0, 79), 0x33);
    EXPECT_EQ(s.at(1, 0, 0), 0x44);
    EXPECT_EQ(s.at(2, 399, 79), 0x44);
    EXPECT_TRUE(s.planes_zero_from(32'000));
    EXPECT_EQ(s.m.vga().map_mask, 0x08);
}

TEST(DecodePicture, AStreamThatEndsEarlyStopsAtItsEndWithPlaneThreeSelected) {
    struct Case {
        const char* name;
        Bytes tail;            // after two complete rows (planes 3 and 0 of screen row 0)
        std::uint8_t plane1_0; // plane 1 row 0 byte 0: the first row's, unless overwritten
    };
    const Case cases[] = {
        {"at a row's end", {}, 0x55},
        {"after a count byte", {0xB1}, 0x55},
        {"inside a literal", {0x4F, 9, 8, 7}, 9},
    };
    for (const auto& c : cases) {
        Screen s;
        Bytes p = header();
        append_row(p, 0x55);
        append_row(p, 0x66);
        p.insert(p.end(), c.tail.begin(), c.tail.end());
        s.decode(p);
        EXPECT_EQ(s.at(3, 0, 5), 0x55) << c.name;
        EXPECT_EQ(s.at(0, 0, 5), 0x66) << c.name;
        EXPECT_EQ(s.at(1, 0, 0), c.plane1_0) << c.name;
        EXPECT_EQ(s.at(1, 0, 3), 0x55) << c.name; // the first row went through all planes
        EXPECT_EQ(s.at(2, 0, 5), 0x55) << c.name;
        EXPECT_TRUE(s.planes_zero_from(80)) << c.name;
        EXPECT_EQ(s.m.vga().map_mask, 0x08) << c.name;
    }
    for (std::size_t size : {0, 2, 4}) {
        Screen s;
        s.decode(Bytes(size, 0xB1));
        EXPECT_TRUE(s.planes_zero_from(0)) << size;
        EXPECT_EQ(s.m.vga().map_mask, 0x08) << size;
    }
}

TEST(DrawBackdrop, DecodesTheLoadedLengthThenLoadsTheStartPalette) {
    Screen s;
    auto& b = s.m.k.buffers;
    // Two rows loaded; what lies beyond the item's length is not read.
    std::fill(b.backdrop_picture.begin(), b.backdrop_picture.end(), std::uint8_t{0xB1});
    Bytes p = header();
    append_row(p, 0x55);
    append_row(p, 0x66);
    std::copy(p.begin(), p.end(), b.backdrop_picture.begin());
    b.backdrop_length = p.size();
    prepare_palette(s.m.k);
    s.m.pc.trace().clear();
    draw_backdrop(s.m.k);

    EXPECT_EQ(s.at(0, 0, 0), 0x66);
    EXPECT_EQ(s.at(0, 1, 0), 0x00);
    EXPECT_TRUE(s.planes_zero_from(80, 1)); // plane 0 has the markers
    const auto& ev = s.m.pc.trace().events;
    const auto first_palette = std::find_if(ev.begin(), ev.end(), [](const TraceEvent& e) {
        return e.service == Service::SetPaletteRegisters;
    });
    const auto last_fill = std::find_if(ev.rbegin(), ev.rend(), [](const TraceEvent& e) {
        return e.service == Service::VramFill && e.d == 0x01; // the row in plane 0
    });
    ASSERT_NE(first_palette, ev.end());
    ASSERT_NE(last_fill, ev.rend());
    EXPECT_LT(last_fill.base() - ev.begin(), first_palette - ev.begin());
    for (int n = 0; n < 16; ++n) EXPECT_EQ(s.m.vga().dac[n].r, START_PALETTE[n * 3]) << n;
    EXPECT_TRUE(s.m.events(Service::WaitRetrace).empty());
}

} // namespace
} // namespace korvex
