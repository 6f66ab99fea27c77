// SPDX-License-Identifier: MIT
// Painting the screen text on a terminal: the colour depth the environment
// gives, changed cells only, how each kind of cell shows, and the budget
// that merges updates.
#include "backends/terminal/sixel.h"
#include "backends/terminal/terminal_detect.h"
#include "backends/terminal/terminal_presenter.h"
#include "backends/terminal/terminal_screen.h"
#include "front/options.h"

#include <gtest/gtest.h>

namespace korvex::terminal {
namespace {

using host::CellKind;
using host::ScreenText;

// Drives the terminal output code without a terminal: settings, cells, query replies and small
// images go in, and the exact bytes or the choice made are compared. The painter and the presenter
// remember what they sent before, so within a test the order of calls matters and each expected
// string holds just the difference from the last one. Output strings are emptied between steps to
// show what a single call wrote. The final test covers the choice between window and terminal.
TEST(TerminalScreen, TheEnvironmentChoosesTheColourDepth) {
    const struct {
        const char *term, *colorterm, *no_color;
        ColourDepth depth;
    } cases[] = {
        {"xterm-256color", "truecolor", nullptr, ColourDepth::TrueColour},
        {"xterm", "24bit", nullptr, ColourDepth::TrueColour},
        {"tmux-256color", nullptr, nullptr, ColourDepth::Palette256},
        {"screen", nullptr, nullptr, ColourDepth::Ansi16},
        {"xterm-256color", "truecolor", "1", ColourDepth::None},
        {"xterm-256color", "truecolor", "", ColourDepth::TrueColour},
        {"dumb", "truecolor", nullptr, ColourDepth::None},
        {nullptr, nullptr, nullptr, ColourDepth::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colour_depth_from(c.term, c.colorterm, c.no_color), c.depth)
            << (c.term ? c.term : "(unset)");
    // White is the last entry of the 6x6x6 colour cube, 16 + 36*5 + 6*5 + 5 = 231. Mid grey falls
    // on the grey ramp, which starts at 232 with level 8 and climbs by 10: 8 + 12*10 = 128, so 232
    // + 12 = 244.
    EXPECT_EQ(nearest_256({255, 255, 255}), 231);
    EXPECT_EQ(nearest_256({128, 128, 128}), 244);
    EXPECT_EQ(nearest_16({205, 0, 0}), 1);
}

// A plain base, white on black throughout, so that a test sets only the cells it is about.
ScreenText text_screen() {
    ScreenText s;
    for (auto& c : s.cells) {
        c.kind = CellKind::Text;
        c.fg = {255, 255, 255};
        c.bg = {0, 0, 0};
    }
    return s;
}

TEST(TerminalScreen, OnlyChangedCellsAreSent) {
    ScreenPainter painter(ColourDepth::TrueColour, GraphicsCells::Blocks);
    // The origin is counted from 0 and the terminal's positions from 1, so cell (3, 5) lands on
    // row 7 + 3 + 1 = 11 and column 20 + 5 + 1 = 26.
    painter.set_origin(7, 20);
    ScreenText s = text_screen();
    std::string first;
    painter.paint(s, first);
    // The first paint has nothing to compare with and sends all 25 rows of 80 cells, at least a
    // byte for each, plus the escapes.
    EXPECT_GT(first.size(), 2000u);
    std::string again;
    painter.paint(s, again);
    EXPECT_EQ(again, "");

    // This letter takes two bytes in UTF-8 but one column, so the K beside it needs no move of its
    // own.
    s.at(3, 5).ch = U'ő';
    s.at(3, 6).ch = U'K';
    std::string change;
    painter.paint(s, change);
    // One move (1-based, from the origin), one pen, two characters.
    EXPECT_EQ(change, "\x1b[11;26H\x1b[0;38;2;255;255;255;48;2;0;0;0mőK");
}

TEST(TerminalScreen, TheCursorStandsWhereTheTextScreensDoes) {
    ScreenPainter painter(ColourDepth::None, GraphicsCells::Blank);
    ScreenText s = text_screen();
    s.text_mode = true;
    s.cursor_row = 4;
    s.cursor_column = 9;
    std::string out;
    painter.paint(s, out);
    EXPECT_TRUE(out.ends_with("\x1b[5;10H\x1b[?25h")) << out.substr(out.size() - 12);
    out.clear();
    // The cursor is already visible, so only the new position is sent, without the sequence that
    // shows it.
    s.cursor_column = 10; // moved, nothing else changed
    painter.paint(s, out);
    EXPECT_EQ(out, "\x1b[5;11H");
    out.clear();
    s.cursor_row = s.cursor_column = -1; // hidden
    painter.paint(s, out);
    EXPECT_EQ(out, "\x1b[?25l");
}

TEST(TerminalScreen, EachKindOfCellShowsAsItShould) {
    ScreenText s = text_screen();
    s.at(0, 0) = {U'A', 'A', CellKind::Bar, false, {255, 255, 255}, {0, 0, 0}};
    s.at(0, 1) = {U' ', 0, CellKind::Graphics, false, {255, 0, 0}, {0, 0, 255}};
    s.at(0, 2) = {U' ', 0, CellKind::Graphics, false, {9, 9, 9}, {9, 9, 9}};
    s.at(0, 3) = {U'B', 'B', CellKind::Text, false, {9, 9, 9}, {9, 9, 9}}; // faded out
    // Only what differs from the cell before is sent: 7 turns reverse on for the bar and 27 turns
    // it off again. A cell whose two colours are equal becomes a space, since no glyph could be
    // seen in it, and then just its background matters. This holds even without colours, where the
    // faded B is still left blank.
    const struct {
        ColourDepth depth;
        GraphicsCells cells;
        std::string row;
    } cases[] = {
        {ColourDepth::TrueColour, GraphicsCells::Blocks,
         "\x1b[1;1H\x1b[0;38;2;255;255;255;48;2;0;0;0;7mA\x1b[38;2;255;0;0;48;2;0;0;255;27m▀"
         "\x1b[48;2;9;9;9m  "},
        {ColourDepth::Ansi16, GraphicsCells::Blank,
         "\x1b[1;1H\x1b[0;97;40;7mA\x1b[44;27m \x1b[40m  "},
        {ColourDepth::None, GraphicsCells::Blank, "\x1b[1;1H\x1b[0;7mA\x1b[27m   "},
    };
    for (const auto& c : cases) {
        // A new painter for each case has sent nothing yet, so the row is painted in full; the
        // rest of the screen follows it and is not compared.
        ScreenPainter painter(c.depth, c.cells);
        std::string out;
        painter.paint(s, out);
        EXPECT_EQ(out.substr(0, c.row.size()), c.row) << static_cast<int>(c.depth);
    }
}

TEST(TerminalPresenter, UpdatesWithinTheBudgetAreMergedButAKeyWaitShowsAtOnce) {
    TerminalSettings settings = TerminalSettings::for_output(Output::Text, ColourDepth::TrueColour);
    TerminalPresenter p(settings);
    std::string out;
    p.resize({25, 80, 0, 0}, out);
    VgaState vga;
    // Text memory holds two bytes a cell, the character first, so index 2 is the second column and
    // 24 * 160 the start of the 25th row.
    vga.text[0] = 'A';
    out.clear();
    ASSERT_TRUE(p.update(vga, 0, 0, false, out));
    // The time the bytes sent take up at the budget's rate: 5,000 bytes at 50,000 a second would
    // hold the next update for 100 ms. The first update was at time 0, so this is also the due
    // time, unless the minimum interval is longer.
    const std::uint64_t held = out.size() * 1'000'000'000ull / settings.budget;
    EXPECT_EQ(p.next_due_ns(), std::max(held, settings.min_interval_ns));
    vga.text[2] = 'B';
    out.clear();
    EXPECT_FALSE(p.update(vga, 1, p.next_due_ns() - 1, false, out)); // held back
    // Same moment as the refused call, one nanosecond early, but a key wait does not stand back
    // for the budget. The refused call must not have marked B as sent, or it would be missing
    // here.
    EXPECT_TRUE(p.update(vga, 1, p.next_due_ns() - 1, true, out));   // a key wait
    EXPECT_NE(out.find('B'), std::string::npos);
    EXPECT_EQ(out.find('A'), std::string::npos);

    // 80x24: the first 24 rows, the 25th left out.
    out.clear();
    p.resize({24, 80, 0, 0}, out);
    EXPECT_FALSE(p.too_small());
    vga.text[24 * 160] = 'Z';
    // The largest possible time is past any due time. Only the hidden 25th row has changed, so
    // finding row 24 in the output shows that the resize made the whole screen be sent again.
    ASSERT_TRUE(p.update(vga, 2, ~0ull, true, out));
    EXPECT_NE(out.find("\x1b[24;1H"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[25;"), std::string::npos);
    EXPECT_EQ(out.find('Z'), std::string::npos);

    // Too small: a message, and nothing drawn until the terminal grows.
    out.clear();
    p.resize({23, 80, 0, 0}, out);
    EXPECT_NE(out.find("at least 80x24; this one is 80x23"), std::string::npos);
    // Neither the late time nor the key wait gets a picture through while the terminal is too
    // small.
    EXPECT_FALSE(p.update(vga, 2, ~0ull, true, out));
}

// The message fits the terminal it is shown in: broken between words, no
// line longer than the width, all of it there while there are rows.
TEST(TerminalPresenter, TheTooSmallMessageWrapsToTheTerminal) {
    const std::string whole = "korvex needs a terminal of at least 80x24; this one is %x%. Make "
                              "it larger to go on, or press q to leave.";
    // Sizes are given as rows, then columns. The 24-row one fails by a single column.
    for (const TtySize size : {TtySize{20, 60}, TtySize{12, 40}, TtySize{24, 79}, TtySize{8, 20}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        const auto lines = too_small_message(size);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), static_cast<std::size_t>(size.columns)) << line;
            EXPECT_NE(line.back(), ' ');
            // Joining the lines with single spaces must give back the sentence, which proves that
            // no word was cut, lost or repeated.
            joined += (joined.empty() ? "" : " ") + line;
        }
        std::string expected = whole;
        // The first replacement uses up the first mark, so the same search then finds the second:
        // for 20 rows of 60 columns, %x% becomes 60x% and then 60x20.
        expected.replace(expected.find('%'), 1, std::to_string(size.columns));
        expected.replace(expected.find('%'), 1, std::to_string(size.rows));
        EXPECT_EQ(joined, expected);
        EXPECT_LE(lines.size(), static_cast<std::size_t>(size.rows));
    }
    // Fewer rows than the message needs: as many lines as there are rows.
    EXPECT_EQ(too_small_message({2, 20}).size(), 2u);
}

} // namespace
} // namespace korvex::terminal

namespace korvex::terminal {
namespace {

TEST(TerminalPixels, TheAnswersToTheQueriesChooseTheOutput) {
    // A Kitty OK wins even when the attributes also list 4, which by itself means Sixel. The 4 has
    // to be a whole parameter: 44 does not count. An answer cut short gives no result and stays in
    // the string, so that later bytes can complete it.
    const struct {
        std::string reply;
        std::optional<Output> output;
        std::string left; // what was typed around the answers
    } cases[] = {
        {"\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c", Output::Kitty, ""},
        {"\x1b[?63;1;4c", Output::Sixel, ""},
        {"x\x1b[?1;2c", Output::Text, "x"},
        {"\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?64;44c", Output::Text, ""},
        {"\x1b[?62;4", std::nullopt, "\x1b[?62;4"}, // not all there yet
    };
    for (const auto& c : cases) {
        std::string reply = c.reply;
        // The call takes the answers out of the string it is given, hence the copy; keys typed
        // meanwhile must be left in it.
        EXPECT_EQ(read_pixel_reply(reply), c.output) << c.reply.substr(1);
        EXPECT_EQ(reply, c.left) << c.reply.substr(1);
    }
}

TEST(TerminalPixels, SixelGivesEachColourARegisterAndRunsOfSixels) {
    // Seven rows are one more than a band of six holds, so a second band with a single row is
    // needed.
    RgbaImage image(5, 7);
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * 5 + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) put(x, y, 0, 0, 0);
    for (int x = 0; x < 5; ++x) put(x, 0, 255, 255, 255); // the top row white
    std::string out;
    // A sixel character is 63 plus its bits: bit 0 gives 64, "@", and bits 1 to 5 give 63 + 62 =
    // 125, "}". "!5" repeats it over the five columns, "$" goes back to the left edge for the next
    // colour, and "-" starts the next band.
    encode_sixel(image, out);
    // Band 0: white in bit 0 across, black in bits 1-5; band 1: black in bit 0.
    EXPECT_EQ(out, "\x1bPq\"1;1;5;7#0;2;100;100;100#1;2;0;0;0#0!5@$#1!5}-#1!5@-\x1b\\");
}

} // namespace
} // namespace korvex::terminal

namespace korvex {
namespace {

TEST(TerminalFrontEnd, StartsInTheTerminalOnlyWithoutADisplayAndOnATerminal) {
    // An empty display variable counts as unset. Input and output must both be terminals,
    // otherwise the window is chosen even with no display.
    const struct {
        const char *display, *wayland;
        bool in, out;
        FrontEnd front;
    } cases[] = {
        {nullptr, nullptr, true, true, FrontEnd::Terminal},
        {"", "", true, true, FrontEnd::Terminal},
        {":0", nullptr, true, true, FrontEnd::Window},
        {nullptr, "wayland-0", true, true, FrontEnd::Window},
        {nullptr, nullptr, false, true, FrontEnd::Window}, // then "no display", status 6
        {nullptr, nullptr, true, false, FrontEnd::Window},
    };
    for (const auto& c : cases)
        EXPECT_EQ(default_front_end(c.display, c.wayland, c.in, c.out), c.front)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " " << c.in
            << c.out;
}

} // namespace
} // namespace korvex
