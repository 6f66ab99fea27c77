// SPDX-License-Identifier: MIT
// The built-in 8x16 font: exact reference glyphs and the layout rules that
// keep text and box drawing readable (baselines, accents, clear spacing
// column, lines that join across cells).

#include "display/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using korvex::FONT;

std::uint8_t row(int code, int r) {
    return FONT[static_cast<std::size_t>(code * 16 + r)];
}

std::string name(int code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", code);
    return buf;
}

// First and last pixel rows in use; {16, -1} for a blank glyph.
struct Span {
    int top = 16;
    int bottom = -1;
};

Span span(int code) {
    Span s;
    for (int r = 0; r < 16; ++r)
        if (row(code, r)) {
            if (s.top == 16) s.top = r;
            s.bottom = r;
        }
    return s;
}

std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int c = first; c <= last; ++c) v.push_back(c);
    return v;
}

// Letters and digits: ASCII, plus the accented letters of 80h-A7h
// (everything there but the currency signs 9Bh-9Eh).
std::vector<int> letters_and_digits() {
    std::vector<int> v;
    for (auto part :
         {range('0', '9'), range('A', 'Z'), range('a', 'z'), range(0x80, 0x9A), range(0x9F, 0xA7)})
        v.insert(v.end(), part.begin(), part.end());
    return v;
}

const std::vector<int> ACCENTED_CAPITALS = {0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x95,
                                            0x97, 0x98, 0x99, 0x9A, 0xA5, 0xA7};

TEST(Font, ReferenceGlyphsMatchByteForByte) {
    struct Case {
        int code;
        std::array<std::uint8_t, 16> rows;
    };
    const Case cases[] = {
        {0x05, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {'A', {0, 0, 0, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
        {'i', {0, 0, 0, 0x18, 0x18, 0, 0x78, 0x18, 0x18, 0x18, 0x18, 0x7E, 0, 0, 0, 0}},
        {0x8F, {0x0E, 0x18, 0, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
        {0x93, {0, 0, 0x1B, 0x36, 0x6C, 0, 0x3C, 0x66, 0x66, 0x66, 0x66, 0x3C, 0, 0, 0, 0}},
        {0xB3,
         {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
          0x18}},
        {0xC4, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(row(c.code, r), c.rows[static_cast<std::size_t>(r)])
                << name(c.code) << " row " << r;
}

TEST(Font, OnlyTheBlankCodesAreBlank) {
    for (int code = 0; code < 256; ++code) {
        const bool blank = code == 0x00 || code == 0x20 || code == 0x7F || code == 0xFF;
        EXPECT_EQ(span(code).bottom < 0, blank) << name(code);
    }
}

TEST(Font, CapitalsAndDigitsStandOnRows3To11) {
    for (auto part : {range('A', 'Z'), range('0', '9'), range(0x92, 0x92)}) // 92h: AE
        for (int code : part) {
            const Span s = span(code);
            EXPECT_EQ(s.top, 3) << name(code);
            EXPECT_EQ(s.bottom, code == 'Q' ? 12 : 11) << name(code);
        }
}

TEST(Font, LowerCaseKeepsXHeightAscendersAndDescenders) {
    const std::string tall = "bdfhijklt"; // ascenders and dots
    const std::string deep = "gjpqy";     // descenders
    for (int code = 'a'; code <= 'z'; ++code) {
        const Span s = span(code);
        const bool up = tall.find(static_cast<char>(code)) != std::string::npos;
        const bool down = deep.find(static_cast<char>(code)) != std::string::npos;
        if (up) {
            EXPECT_GE(s.top, 3) << name(code);
            EXPECT_LE(s.top, 4) << name(code);
        } else {
            EXPECT_EQ(s.top, 6) << name(code);
        }
        if (down) {
            EXPECT_GE(s.bottom, 12) << name(code);
            EXPECT_LE(s.bottom, 14) << name(code);
        } else {
            EXPECT_EQ(s.bottom, 11) << name(code);
        }
    }
}

TEST(Font, AccentedCapitalsCarryTheAccentAboveRow3) {
    for (int code : ACCENTED_CAPITALS) {
        const Span s = span(code);
        EXPECT_LE(s.top, 2) << name(code);
        EXPECT_EQ(s.bottom, 11) << name(code);
    }
    // The cedilla hangs below instead.
    EXPECT_EQ(span(0x80).top, 3);
    EXPECT_LE(span(0x80).bottom, 14);
}

TEST(Font, AccentedLettersKeepTheBodyOfTheirBaseLetter) {
    struct Case {
        int code;
        char base;
    };
    const Case cases[] = {
        {0x80, 'C'}, {0x81, 'u'}, {0x82, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x85, 'a'}, {0x86, 'a'},
        {0x87, 'c'}, {0x88, 'e'}, {0x89, 'e'}, {0x8A, 'e'}, {0x8B, 'i'}, {0x8C, 'I'}, {0x8E, 'A'},
        {0x8F, 'A'}, {0x90, 'E'}, {0x93, 'o'}, {0x94, 'o'}, {0x95, 'O'}, {0x96, 'u'}, {0x97, 'U'},
        {0x98, 'U'}, {0x99, 'O'}, {0x9A, 'U'}, {0xA0, 'a'}, {0xA1, 'i'}, {0xA2, 'o'}, {0xA3, 'u'},
        {0xA4, 'n'}, {0xA5, 'N'}, {0xA7, 'O'},
    };
    for (const Case& c : cases) {
        const bool capital = c.base >= 'A' && c.base <= 'Z';
        for (int r = capital ? 3 : 6; r <= 11; ++r)
            EXPECT_EQ(row(c.code, r), row(c.base, r)) << name(c.code) << " row " << r;
    }
    for (int r = 0; r < 16; ++r) EXPECT_EQ(row(0x8C, r), row(0x8D, r)) << "row " << r;
}

TEST(Font, LettersAndDigitsLeaveRow15AndTheRightColumnClear) {
    // The accents that reach the right column; every other letter and digit
    // leaves it clear.
    const std::vector<int> wide = {0x93, 0x96, 0x98, 0xA7, 0xA4, 0xA6};
    for (int code : letters_and_digits()) {
        EXPECT_EQ(row(code, 15), 0) << name(code);
        int right_column = 0;
        for (int r = 0; r < 16; ++r) right_column |= row(code, r) & 0x01;
        const bool is_wide = std::find(wide.begin(), wide.end(), code) != wide.end();
        EXPECT_EQ(right_column != 0, is_wide) << name(code);
    }
}

// What each box-drawing character shows at the four edges of its cell:
// 0 nothing, 1 a single line, 2 a double line.
struct Box {
    int code, up, down, left, right;
};

const Box BOXES[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
    {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
    {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
    {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
    {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
    {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
    {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
    {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
    {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

// The pixel rows set in one column (bit) of a glyph, as a 16-bit mask.
unsigned column(int code, std::uint8_t bit) {
    unsigned mask = 0;
    for (int r = 0; r < 16; ++r)
        if (row(code, r) & bit) mask |= 1u << r;
    return mask;
}

TEST(Font, BoxDrawingLinesMeetAtTheCellEdges) {
    // Every line leaves the cell where its neighbour's line enters, so that
    // any two characters that should join do: vertical lines on columns 3-4
    // (single) or 1-2 and 5-6 (double), horizontal lines on row 7 (single)
    // or rows 5 and 8 (double).
    const std::uint8_t vertical[] = {0x00, 0x18, 0x66};
    const unsigned horizontal[] = {0, 1u << 7, (1u << 5) | (1u << 8)};
    for (const Box& b : BOXES) {
        EXPECT_EQ(row(b.code, 0), vertical[b.up]) << name(b.code) << " top edge";
        EXPECT_EQ(row(b.code, 15), vertical[b.down]) << name(b.code) << " bottom edge";
        EXPECT_EQ(column(b.code, 0x80), horizontal[b.left]) << name(b.code) << " left edge";
        EXPECT_EQ(column(b.code, 0x01), horizontal[b.right]) << name(b.code) << " right edge";
    }
}

TEST(Font, ShadesAndBlocksTile) {
    // Shades repeat every two rows and darken in quarter steps.
    const int codes[] = {0xB0, 0xB1, 0xB2};
    for (int i = 0; i < 3; ++i) {
        int pixels = 0;
        for (int r = 0; r < 16; ++r) {
            pixels += std::popcount(row(codes[i], r));
            if (r >= 2) {
                EXPECT_EQ(row(codes[i], r), row(codes[i], r - 2)) << name(codes[i]);
            }
        }
        EXPECT_EQ(pixels, 32 * (i + 1)) << name(codes[i]);
    }
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(row(0xDB, r), 0xFF) << "full block row " << r;
        EXPECT_EQ(row(0xDC, r), r >= 8 ? 0xFF : 0x00) << "lower half row " << r;
        EXPECT_EQ(row(0xDF, r), r < 8 ? 0xFF : 0x00) << "upper half row " << r;
        EXPECT_EQ(row(0xDD, r), 0xF0) << "left half row " << r;
        EXPECT_EQ(row(0xDE, r), 0x0F) << "right half row " << r;
    }
}

} // namespace
