// SPDX-License-Identifier: MIT
// The section strip's slides, the column and the markers, drawn from the
// graphics sheet into single planes.
#include "issue_fixture.h"

#include "display/screen.h"
#include "menu/menu.h"
#include "menu/strip.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// Runs the strip slides, the column and the page markers on an emulated machine, then checks both
// the bytes left in video memory and the accesses that put them there. Deco prepares the machine
// with a detail level, graphics mode, a test sheet and a strip offset, and switches the trace on
// last. A test calls a drawing routine and then reads plane bytes through at() or replays the
// trace, which strip_tops() turns back into positions. Events pile up across calls, so a test that
// runs one routine to prepare for another clears the trace in between.
struct Deco {
    Machine m;
    Bytes sheet = test_sheet();
    explicit Deco(int detail = 2, int strip = 24) {
        m.k.detail_level = static_cast<std::uint8_t>(detail);
        set_graphics_mode(m.k);
        m.k.buffers.graphics_sheet = sheet;
        m.k.menu.strip_offset = static_cast<std::uint16_t>(strip);
        m.pc.trace().enabled = true;
    }
    std::uint8_t at(int plane, int row, int column) const {
        return m.vga().plane_byte(plane, row, column);
    }
    // strip_top after each step of a slide, read back from the trace: each
    // step is a retrace wait, the backing (10-byte rows), then the strip
    // (8-byte rows) from its first visible row.
    std::vector<int> strip_tops() const {
        std::vector<int> tops;
        int rows = 0, first = -1;
        const auto flush = [&] {
            // Skips waits that come before any strip row has been drawn. Once a position is
            // recorded, a step without strip rows counts: 0 rows gives 0 - 300 = -300.
            if (first < 0 && rows == 0 && tops.empty()) return;
            // Fewer than 300 rows means the top is cut off, so the count gives the position: 1 row
            // is -299. With all 300 rows drawn, the first one's address does: 22 * 80 + 70 = 1830,
            // and 1830 / 80 = 22.
            tops.push_back(rows < 300 ? rows - 300 : first);
        };
        bool started = false;
        for (const auto& e : m.pc.trace().events) {
            if (e.service == Service::WaitRetrace) {
                if (started) flush();
                started = true;
                rows = 0, first = -1;
            } else if (e.service == Service::VramBlock && e.b == 8) {
                if (rows++ == 0) first = static_cast<int>(e.a / 80);
            }
        }
        // No wait follows the last step, so it has to be recorded here.
        if (started) flush();
        return tops;
    }
};

// One position per step, 35 in all. Negative values are rows still above the screen, and the last
// four steps all stay at 22.
const std::vector<int> SLIDE_IN_TOPS = {-299, -297, -294, -290, -285, -279, -271, -261, -251,
                                        -240, -227, -213, -198, -182, -166, -149, -132, -115,
                                        -98,  -82,  -66,  -51,  -37,  -24,  -13,  -3,   5,
                                        11,   16,   19,   21,   22,   22,   22,   22};

TEST(SlideStrip, InMovesThroughTheStepTableOneRetraceAStep) {
    for (const int detail : {1, 2, 3}) {
        Deco d(detail);
        slide_strip_in(d.m.k);
        EXPECT_EQ(d.strip_tops(), SLIDE_IN_TOPS) << detail;
        EXPECT_EQ(d.m.events(Service::WaitRetrace).size(), 35u);
        EXPECT_EQ(d.m.k.strip.strip_top, 22);
        // The slide must leave plane 1 selected.
        EXPECT_EQ(d.m.vga().map_mask, 0x02);
    }
}

TEST(SlideStrip, FirstStepShowsOnlyTheStripsLastRowOnRowZero) {
    Deco d;
    slide_strip_in(d.m.k);
    const auto& ev = d.m.pc.trace().events;
    std::vector<TraceEvent> step;
    int waits = 0;
    for (const auto& e : ev) {
        // Stops at the second wait, so that just the first step's blocks are collected.
        if (e.service == Service::WaitRetrace && ++waits == 2) break;
        if (e.service == Service::VramBlock) step.push_back(e);
    }
    ASSERT_EQ(step.size(), 1u); // the backing lies wholly above the screen
    EXPECT_EQ(step[0].a, 70u);  // row 0, column 70
    EXPECT_EQ(step[0].b, 8u);
}

TEST(SlideStrip, RestsOnRows22To321WithTheBackingBesideIt) {
    Deco d(2, 40);
    slide_strip_in(d.m.k);
    for (int row = 0; row < 300; ++row) {
        // With strip_offset 40, the strip's 8 bytes come from sheet bytes 40 to 47 of the same
        // row.
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(d.at(1, 22 + row, 70 + c), d.sheet[row * 80 + 40 + c]) << row;
        // The backing is two bytes wider than the strip; sheet columns 78 and 79 stay visible at
        // its right, on the same screen columns.
        for (int c = 8; c < 10; ++c)
            ASSERT_EQ(d.at(1, 22 + row, 70 + c), d.sheet[row * 80 + 70 + c]);
    }
    for (int row = 322; row < 400; ++row) EXPECT_EQ(d.at(1, row, 70), 0) << row;
    // Column 69 borders the strip on the left and must stay untouched over the full height.
    for (int row = 0; row < 400; ++row) EXPECT_EQ(d.at(1, row, 69), 0);
}

TEST(SlideStrip, OutLeavesAlongTheSamePositions) {
    Deco d;
    slide_strip_in(d.m.k);
    d.m.pc.trace().clear();
    slide_strip_out(d.m.k);
    // The slide out starts from the resting place, so the last entry is left out: 34 reversed
    // positions plus the final -300 make 35 steps.
    std::vector<int> expected(SLIDE_IN_TOPS.rbegin() + 1, SLIDE_IN_TOPS.rend());
    expected.push_back(-300);
    // The last step draws nothing of the strip; its position is then -300.
    auto tops = d.strip_tops();
    ASSERT_EQ(tops.size(), 35u);
    EXPECT_EQ(tops, expected);
    EXPECT_EQ(d.m.k.strip.strip_top, -300);
    // The last step paints the backing on rows -299 to 0: only row 0.
    const auto& ev = d.m.pc.trace().events;
    const auto last_wait = std::find_if(ev.rbegin(), ev.rend(),
                                        [](auto& e) { return e.service == Service::WaitRetrace; });
    // base() of the reverse iterator points just past the wait it found, so this range holds the
    // last step's drawing without the wait.
    std::vector<TraceEvent> step(last_wait.base(), ev.end());
    ASSERT_EQ(step.size(), 1u);
    EXPECT_EQ(step[0].service, Service::VramBlock);
    EXPECT_EQ(step[0].a, 70u);
    EXPECT_EQ(step[0].b, 10u);
    // The strip has gone: the backing covers every row it stood on.
    for (int row = 0; row < 322; ++row)
        for (int c = 70; c < 80; ++c) ASSERT_GE(d.at(1, row, c), 0x80) << row;
}

TEST(Column, FillsAndClearsBottomRowFirstWaitingOnlyAtLevelThree) {
    for (const int detail : {1, 2, 3}) {
        for (const bool fill : {true, false}) {
            Deco d(detail);
            // Clearing starts from a filled column; otherwise the zeros checked below could simply
            // be untouched memory.
            if (!fill) fill_column(d.m.k);
            d.m.pc.trace().clear();
            if (fill)
                fill_column(d.m.k);
            else
                clear_column(d.m.k);
            const auto fills = d.m.events(Service::VramFill);
            ASSERT_EQ(fills.size(), 340u);
            // Row 339 comes first and row 0 last, at 11 bytes a row: columns 69 to 79.
            EXPECT_EQ(fills.front().a, 339u * 80 + 69);
            EXPECT_EQ(fills.back().a, 69u);
            EXPECT_EQ(fills.front().b, 11u);
            EXPECT_EQ(fills.front().c, fill ? 0xFFu : 0u);
            EXPECT_EQ(d.m.events(Service::WaitRetrace).size(), detail == 3 ? 339u : 0u);
            // At level 3 a wait follows every row but the last.
            if (detail == 3) {
                const auto& ev = d.m.pc.trace().events;
                EXPECT_EQ(ev.back().service, Service::VramFill);
            }
            EXPECT_EQ(d.m.vga().map_mask, 0x04);
            for (int row = 0; row < 340; ++row) {
                // Checks both edge columns, 69 and 79, and column 68 just outside.
                ASSERT_EQ(d.at(2, row, 69), fill ? 0xFF : 0);
                ASSERT_EQ(d.at(2, row, 79), fill ? 0xFF : 0);
                ASSERT_EQ(d.at(2, row, 68), 0);
            }
            EXPECT_EQ(d.at(2, 340, 75), 0);
        }
    }
}

TEST(Markers, ShowTheInvertedPictureAndBlankToWhite) {
    Deco d;
    for (const Marker mk : {page_back, page_forward, row_up, row_down}) {
        show_marker(d.m.k, mk);
        EXPECT_EQ(d.m.vga().map_mask, 0x02); // plane 1 selected again
        for (int row = 0; row < 23; ++row)
            for (int j = 0; j < 3; ++j)
                ASSERT_EQ(d.at(0, 360 + row, 27 + 3 * mk + j),
                          static_cast<std::uint8_t>(~d.sheet[(377 + row) * 80 + 3 * mk + j]));
    }
    // The planes with all four markers showing, kept as the reference for the comparisons below.
    const auto shown = d.m.vga().planes;
    show_marker(d.m.k, row_up); // twice: the same picture
    EXPECT_EQ(d.m.vga().planes, shown);
    blank_marker(d.m.k, row_up);
    EXPECT_EQ(d.m.vga().map_mask, 0x02);
    for (int row = 0; row < 23; ++row)
        for (int c = 33; c < 36; ++c) ASSERT_EQ(d.at(0, 360 + row, c), 0xFF);
    // Rows 359 and 383 lie directly above and below the 23 marker rows, 360 to 382, and must stay
    // blank.
    EXPECT_EQ(d.at(0, 359, 33), 0);
    EXPECT_EQ(d.at(0, 383, 33), 0);
    EXPECT_EQ(d.at(0, 370, 32), shown[0][370 * 80 + 32]); // its neighbour stays
    show_marker(d.m.k, row_up);                           // restores the picture exactly
    EXPECT_EQ(d.m.vga().planes, shown);
}

} // namespace
} // namespace korvex::test
