// SPDX-License-Identifier: MIT
// draw_glyph: the font's bytes down the cell, replacement, the last column,
// and the font's shape rules.
#include "display/font.h"
#include "display/glyph.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvex {
namespace {

using test::Machine;

// Fills TextPage with a pattern no glyph row could leave by accident.
void fill_page(Machine& m, std::uint8_t v) {
    std::fill(m.k.buffers.text_page.begin(), m.k.buffers.text_page.end(), v);
}

TEST(DrawGlyph, EveryCodeCopiesItsSixteenFontBytesDownTheCell) {
    Machine m;
    for (int c = 0; c < 256; ++c) {
        fill_page(m, 0xA5);
        m.k.cursor = {static_cast<std::uint16_t>(c % 21), static_cast<std::uint16_t>(c % 80)};
        draw_glyph(m.k, static_cast<std::uint8_t>(c));
        const std::size_t at = (c % 21) * 1280u + (c % 80);
        for (std::size_t r = 0; r < 16; ++r)
            ASSERT_EQ(m.k.buffers.text_page[at + 80 * r], FONT[c * 16 + r])
                << "code " << c << " row " << r;
        // Only those 16 bytes changed.
        const auto changed =
            std::count_if(m.k.buffers.text_page.begin(), m.k.buffers.text_page.end(),
                          [](std::uint8_t v) { return v != 0xA5; });
        ASSERT_LE(changed, 16) << "code " << c;
    }
}

TEST(DrawGlyph, ReplacesWhatWasThereAndLeavesTheCursorAlone) {
    Machine m;
    fill_page(m, 0xFF);
    m.k.cursor = {3, 10};
    draw_glyph(m.k, 'W');
    draw_glyph(m.k, ' ');
    for (std::size_t r = 0; r < 16; ++r)
        EXPECT_EQ(m.k.buffers.text_page[3 * 1280 + 10 + 80 * r], FONT[0x20 * 16 + r]);
    EXPECT_EQ(m.k.cursor.row, 3);
    EXPECT_EQ(m.k.cursor.column, 10);
}

TEST(DrawGlyph, ColumnSeventyNineWritesOnlyByteSeventyNineOfEachRow) {
    Machine m;
    fill_page(m, 0x5A);
    m.k.cursor = {0, 79};
    draw_glyph(m.k, 0x05);
    const auto& page = m.k.buffers.text_page;
    for (std::size_t r = 0; r < 16; ++r) {
        EXPECT_EQ(page[80 * r + 79], FONT[0x05 * 16 + r]);
        EXPECT_EQ(page[80 * r + 78], 0x5A);
        EXPECT_EQ(page[80 * (r + 1)], 0x5A); // the first byte of the next pixel row
    }
}

TEST(DrawGlyph, RowTwentyEndsInsideTheShownBytes) {
    Machine m;
    fill_page(m, 0x5A);
    m.k.cursor = {20, 79};
    draw_glyph(m.k, 0x05);
    const auto& page = m.k.buffers.text_page;
    EXPECT_EQ(page[26'879], FONT[0x05 * 16 + 15]);
    EXPECT_LT(26'879u, SHOWN_TEXT_BYTES);
    EXPECT_TRUE(
        std::all_of(page.begin() + 26'880, page.end(), [](std::uint8_t v) { return v == 0x5A; }));
    // Nothing of the glyph reaches the screen or waits.
    m.pc.trace().enabled = true;
    draw_glyph(m.k, 'A');
    EXPECT_TRUE(m.pc.trace().events.empty());
}

TEST(DrawGlyph, ACursorPastThePageDropsTheRowsOutsideIt) {
    // Callers never go below row 20; a glyph at row 24 still fits, one at
    // row 25 would reach past TextPage's 32,000 bytes.
    Machine m;
    fill_page(m, 0x5A);
    m.k.cursor = {24, 79};
    draw_glyph(m.k, 0x05);
    EXPECT_EQ(m.k.buffers.text_page[31'999], FONT[0x05 * 16 + 15]);
#ifdef NDEBUG // the assert stops this in a debug build
    const auto before = m.k.buffers.text_page;
    m.k.cursor = {25, 0}; // offset 32,000: every row lies outside
    draw_glyph(m.k, 0x05);
    EXPECT_EQ(m.k.buffers.text_page, before);
#endif
}

} // namespace
} // namespace korvex
