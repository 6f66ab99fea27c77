// SPDX-License-Identifier: MIT
// The two stored screens, the detail prompt and the closing screen.
#include "support/harness.h"

#include "display/font.h"
#include "display/screen.h"
#include "hwreport/hwreport.h"
#include "textmode/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace korvex::test {
namespace {

// These are whole attribute bytes with a black background and no blink. Comparing a cell's
// attribute with one of them therefore checks the background and blink as well.
constexpr std::uint8_t WHITE = 0x0F, BRIGHT_CYAN = 0x0B, CYAN = 0x03, GREY = 0x08, MAGENTA = 0x05,
                       LIGHT_MAGENTA = 0x0D, LIGHT_GREY = 0x07;

std::string text_at(const VgaState& v, int row, int column, std::size_t n) {
    return v.text_row(row).substr(static_cast<std::size_t>(column), n);
}

// Cells the mode switch left as they were: blank in attribute 07h.
bool untouched(const VgaState& v, int row, int column) {
    // A blank that a screen writes in colour 07h looks the same and passes too.
    return v.text_char(row, column) == 0x20 && v.text_attr(row, column) == 0x07;
}

// Walks the lead bytes of a stream, stepping over run operands.
std::vector<std::uint8_t> lead_bytes(std::span<const std::uint8_t> s) {
    std::vector<std::uint8_t> out;
    // The loop's own step passes the lead byte and the additions below pass the operands: 0E 1A 03
    // 41 18 gives 0E, 1A, 18. Without them a count or a repeated character could be taken for a
    // code.
    for (std::size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        if (s[i] == 0x19)
            i += 1;
        else if (s[i] == 0x1A)
            i += 2;
    }
    return out;
}

TEST(StoredScreens, LengthsOffsetsAndTheCodesTheyUse) {
    struct Expect {
        // A reference, so each entry looks at the built-in screen itself; the screens outlive the
        // loop's temporary list.
        const CrunchedScreen& screen;
        std::size_t length;
        std::uint16_t offset;
        std::size_t trailing_new_lines;
    };
    for (const Expect& e :
         {Expect{DETAIL_SCREEN, 207, 20, 17}, Expect{CLOSING_SCREEN, 812, 0, 10}}) {
        SCOPED_TRACE(e.length);
        const auto bytes = e.screen.bytes;
        ASSERT_EQ(bytes.size(), e.length);
        EXPECT_EQ(e.screen.length, e.length);
        EXPECT_EQ(e.screen.offset, e.offset);
        const auto leads = lead_bytes(bytes);
        // Makes sure that the two opening codes exist before they are read by index, apart from
        // the closing new lines.
        ASSERT_GT(leads.size(), e.trailing_new_lines + 2);
        EXPECT_LE(leads[0], 0x0F) << "starts with a foreground code";
        EXPECT_EQ(leads[1], 0x10) << "then black background";
        // Of the codes from 1Bh up, the stored screens may use neither the blink toggle nor the
        // four that draw nothing.
        for (std::uint8_t b : leads) EXPECT_FALSE(b >= 0x1B && b <= 0x1F) << int(b);
        std::size_t trailing = 0;
        while (leads[leads.size() - 1 - trailing] == 0x18) ++trailing;
        // The count is exact, and because operands were left out, a repeat count that happens to
        // be 18h cannot add to it.
        EXPECT_EQ(trailing, e.trailing_new_lines);
    }
}

// The prompt as it stands while the program waits for the digit.
struct Prompt {
    // The script holds one key, so the prompt waits once and the copy taken at that wait is the
    // one the tests see.
    Machine m{"2"};
    VgaState at_wait;
    Prompt() {
        // The state is copied at the wait, while the prompt is still up. Returning no key lets the
        // script supply it. The hook keeps a pointer to this object, so a Prompt has to stay where
        // it was built.
        m.host.set_hook([this](EmulatedPc& pc, int) -> std::optional<KeyStroke> {
            at_wait = pc.vga();
            return std::nullopt;
        });
        ask_detail_level(m.k);
    }
};

TEST(DetailPrompt, TopBorderColoursAndGaps) {
    Prompt p;
    const VgaState& v = p.at_wait;
    EXPECT_EQ(v.text_char(0, 10), 0xDA);
    EXPECT_EQ(v.text_char(0, 70), 0xBF);
    // Columns of the top border left blank to make it look broken. Their foreground is not
    // compared, since a blank doesn't show it, but the background must still be black.
    const std::vector<int> gaps = {31, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 47, 48, 50};
    for (int c = 0; c < 80; ++c) {
        SCOPED_TRACE(c);
        // The box runs from column 10 to column 70: the stored offset of 20 bytes is column 10.
        if (c < 10 || c > 70) {
            EXPECT_TRUE(untouched(v, 0, c));
            continue;
        }
        const bool gap = std::find(gaps.begin(), gaps.end(), c) != gaps.end();
        if (gap) {
            EXPECT_EQ(v.text_char(0, c), 0x20);
            EXPECT_EQ(v.text_attr(0, c) & 0xF0, 0);
            continue;
        }
        if (c > 10 && c < 70) {
            EXPECT_EQ(v.text_char(0, c), 0xC4);
        }
        // The border fades from white at the corners to grey in the middle. The two sides are not
        // mirror images: on the left bright cyan takes 2 cells and cyan 4, on the right they take
        // 3 each.
        const std::uint8_t colour = c <= 11   ? WHITE
                                    : c <= 13 ? BRIGHT_CYAN
                                    : c <= 17 ? CYAN
                                    : c <= 62 ? GREY
                                    : c <= 65 ? CYAN
                                    : c <= 68 ? BRIGHT_CYAN
                                              : WHITE;
        EXPECT_EQ(v.text_attr(0, c), colour);
    }
}

TEST(DetailPrompt, SidesLabelsAndTheRowsBelow) {
    Prompt p;
    const VgaState& v = p.at_wait;
    const struct {
        std::uint8_t ch, colour;
    } sides[] = {{0xB3, BRIGHT_CYAN}, {0xB3, CYAN}, {0xB3, GREY},
                 {0x7C, GREY},        {0x3A, GREY}, {0xFA, GREY}};
    // Rows 1 to 6 use sides[0] to sides[5]. Going down, the line fades from bright cyan to grey
    // and then breaks up into smaller characters, the same on both sides.
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(row);
        for (int c : {10, 70}) {
            EXPECT_EQ(v.text_char(row, c), sides[row - 1].ch);
            EXPECT_EQ(v.text_attr(row, c), sides[row - 1].colour);
        }
        for (int c : {0, 9, 71, 79}) EXPECT_TRUE(untouched(v, row, c));
        for (int c = 11; c < 70; ++c) EXPECT_EQ(v.text_attr(row, c) & 0xF0, 0);
    }
    for (int c = 11; c < 70; ++c) EXPECT_EQ(v.text_char(1, c), 0x20);

    EXPECT_EQ(text_at(v, 2, 14, 21), "CHOOSE MACHiNE SPEED:");
    for (int c = 14; c <= 34; ++c) {
        if (v.text_char(2, c) == ' ') continue;
        // The three words start at columns 14, 21 and 29. In each, the first letter is white, the
        // second bright cyan and the rest cyan, so new wording needs new columns here.
        const bool first = c == 14 || c == 21 || c == 29, second = c == 15 || c == 22 || c == 30;
        EXPECT_EQ(v.text_attr(2, c), first ? WHITE : second ? BRIGHT_CYAN : CYAN) << c;
    }
    const struct {
        int row;
        const char* label;
        std::uint8_t colour;
    } labels[] = {{2, "1. SHiT SLOW PC, NO FADiNG", MAGENTA},
                  {3, "2. BETTER PC, FAST FADiNG", LIGHT_MAGENTA},
                  {4, "3. ULTRAKOOL K-RAD PC", WHITE}};
    for (const auto& l : labels) {
        const std::string label = l.label;
        EXPECT_EQ(text_at(v, l.row, 40, label.size()), label);
        // The cell after the label must be blank, or a longer text that merely begins with the
        // label would pass.
        EXPECT_EQ(v.text_char(l.row, 40 + static_cast<int>(label.size())), ' ');
        for (std::size_t i = 0; i < label.size(); ++i)
            if (label[i] != ' ') {
                EXPECT_EQ(v.text_attr(l.row, 40 + static_cast<int>(i)), l.colour);
            }
    }
    for (int row = 7; row < 25; ++row)
        for (int c = 0; c < 80; ++c) ASSERT_TRUE(untouched(v, row, c)) << row << "," << c;
    // Row 100 and column 100 lie outside the 80x25 page, so no cursor shows while the prompt
    // waits.
    EXPECT_EQ(v.cursor_row, 100);
    EXPECT_EQ(v.cursor_column, 100);
}

// Five keys are refused, the 2 is taken and the 3 must stay in the script, which shows that the
// prompt reads nothing after a valid digit.
TEST(DetailPrompt, RejectedKeysChangeNothingAndTheFirstDigitEndsIt) {
    Machine m("0 4 a Esc Enter 2 3");
    std::vector<std::string> screens;
    m.host.set_hook([&](EmulatedPc& pc, int) -> std::optional<KeyStroke> {
        // 4000 bytes are the visible page: 80 by 25 cells of two bytes. The hook runs once per key
        // wait, so the number of copies is also the number of keys asked for.
        screens.emplace_back(pc.vga().text.begin(), pc.vga().text.begin() + 4000);
        return std::nullopt;
    });
    ask_detail_level(m.k);
    EXPECT_EQ(m.k.detail_level, 2);
    ASSERT_EQ(screens.size(), 6u) << "five rejected characters, then the 2";
    for (const auto& s : screens) EXPECT_EQ(s, screens[0]);
    EXPECT_EQ(std::string(m.vga().text.begin(), m.vga().text.begin() + 4000), screens[0])
        << "the digit is not echoed";
    EXPECT_EQ(m.host.keys_left(), 1u);
}

TEST(DetailPrompt, EachDigitSetsItsLevel) {
    for (const char* key : {"1", "2", "3"}) {
        Machine m(key);
        ask_detail_level(m.k);
        EXPECT_EQ(m.k.detail_level, key[0] - '0');
    }
}

TEST(DetailPrompt, ClearsTheHardwareReport) {
    Machine m("3");
    detect_hardware(m.k);
    report_hardware(m.k);
    // Shows that the report really was on the screen beforehand; otherwise finding no trace of it
    // later would mean nothing.
    ASSERT_EQ(text_at(m.vga(), 0, 0, 17), "Checking for VGA:");
    std::string seen;
    m.host.set_hook([&](EmulatedPc& pc, int) -> std::optional<KeyStroke> {
        // The rows are gathered during the key wait, because that is when a reader would still see
        // leftovers of the report.
        for (int row = 0; row < 25; ++row) seen += pc.vga().text_row(row);
        return std::nullopt;
    });
    ask_detail_level(m.k);
    EXPECT_EQ(seen.find("Checking"), std::string::npos);
    // This searches the whole page, the prompt's own text included, so a label containing "OK"
    // would fail here too.
    EXPECT_EQ(seen.find("OK"), std::string::npos);
}

TEST(DetailPrompt, Golden) {
    // The picture is made from the state at the key wait, not from what the machine holds after
    // the digit.
    Prompt p;
    RgbaImage image;
    render_screen(p.at_wait, FONT, 0, image);
    expect_golden(image, "detail_screen.png");
}

// The closing screen as the exit sequence leaves it: after a fade to black,
// text mode, then the screen.
struct Closing {
    Machine m;
    Closing() {
        // Blackens the sixteen text colours the way a finished fade leaves them. The mode switch
        // must load them again, or the closing screen would be there but invisible; a test below
        // compares them with those of a new machine.
        for (int i = 0; i < 16; ++i) m.pc.set_dac_register(static_cast<std::uint8_t>(i), 0, 0, 0);
        set_text_mode(m.k);
        show_closing_screen(m.k);
    }
    // Refers to the machine inside this object, so it is valid as long as the Closing is.
    const VgaState& v() const { return m.vga(); }
};

// The colours run in stretches of 1 to 12 cells through the cycle magenta,
// light magenta, white, light magenta, magenta ...
::testing::AssertionResult cycles(const std::vector<std::uint8_t>& colours) {
    // First the cells are gathered into stretches of one colour, then the stretches are compared
    // with the cycle. A stretch has at least one cell, so the outer loop moves on each time.
    std::vector<std::uint8_t> stretches;
    for (std::size_t i = 0; i < colours.size();) {
        std::size_t n = 0;
        while (i + n < colours.size() && colours[i + n] == colours[i]) ++n;
        if (n > 12) return ::testing::AssertionFailure() << n << " cells at " << i;
        stretches.push_back(colours[i]);
        i += n;
    }
    const std::uint8_t cycle[] = {MAGENTA, LIGHT_MAGENTA, WHITE, LIGHT_MAGENTA};
    // A line may start anywhere in the cycle, so all four starting points are tried. Stretches of
    // light magenta, magenta, light magenta, white fit from phase 3: entries 3, 0, 1 and 2. Light
    // magenta stands twice in the cycle, so its neighbours decide which of the two places it is.
    for (int phase = 0; phase < 4; ++phase) {
        bool ok = true;
        for (std::size_t i = 0; i < stretches.size(); ++i)
            ok &= stretches[i] == cycle[(phase + i) % 4];
        if (ok) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the stretches do not follow the cycle";
}

TEST(ClosingScreen, FrameAndItsCyclingColours) {
    Closing s;
    const VgaState& v = s.v();
    const struct {
        int row;
        std::uint8_t left, right;
    } lines[] = {{0, 0xDA, 0xBF}, {10, 0xC3, 0xB4}, {13, 0xC0, 0xD9}};
    // These are the top, the dividing line and the bottom of a box 79 columns wide, each with its
    // own pair of end pieces.
    for (const auto& line : lines) {
        SCOPED_TRACE(line.row);
        EXPECT_EQ(v.text_char(line.row, 0), line.left);
        EXPECT_EQ(v.text_char(line.row, 78), line.right);
        std::vector<std::uint8_t> colours;
        for (int c = 0; c <= 78; ++c) {
            if (c > 0 && c < 78) {
                EXPECT_EQ(v.text_char(line.row, c), 0xC4) << c;
            }
            colours.push_back(v.text_attr(line.row, c));
        }
        EXPECT_TRUE(cycles(colours));
        EXPECT_GT(std::set<std::uint8_t>(colours.begin(), colours.end()).size(), 2u);
    }
    for (int side : {0, 78}) {
        SCOPED_TRACE(side);
        std::vector<std::uint8_t> colours;
        for (int row = 0; row <= 13; ++row) {
            // The end pieces in these rows were checked with the lines above. Their colours still
            // go into the list, as the cycle has to run unbroken down the whole side.
            if (row != 0 && row != 10 && row != 13) {
                EXPECT_EQ(v.text_char(row, side), 0xB3);
            }
            colours.push_back(v.text_attr(row, side));
        }
        EXPECT_TRUE(cycles(colours));
    }
    // Column 79 stays free to the right of the box.
    for (int row = 0; row <= 13; ++row) EXPECT_TRUE(untouched(v, row, 79)) << row;
}

TEST(ClosingScreen, EveryRoleInItsPlaceAndColour) {
    Closing s;
    const VgaState& v = s.v();
    auto colour = [&](int row, int c) { return v.text_attr(row, c); };
    // Gives the first and last non-blank columns between the side borders, or -1 and -1 for an
    // empty row. Colour plays no part, so a coloured blank does not widen the span.
    auto written_span = [&](int row) {
        int first = -1, last = -1;
        for (int c = 1; c < 78; ++c)
            if (v.text_char(row, c) != ' ') {
                if (first < 0) first = c;
                last = c;
            }
        return std::pair{first, last};
    };
    for (int row = 1; row <= 12; ++row)
        for (int c = 1; c < 78; ++c) EXPECT_EQ(v.text_attr(row, c) & 0xF0, 0) << row << "," << c;

    // Title and its tildes.
    EXPECT_EQ(written_span(1), (std::pair{21, 58}));
    EXPECT_EQ(v.text_char(1, 58), '.');
    const std::string title = text_at(v, 1, 21, 38);
    // The name's place is looked up instead of fixed, so the words around it may change as long as
    // the title fills columns 21 to 58.
    const std::size_t name = title.find("KORVEX");
    ASSERT_NE(name, std::string::npos) << title;
    for (int c = 21; c <= 58; ++c) {
        if (v.text_char(1, c) == ' ') continue;
        // 27 is the title's first column, 21, plus the six letters of the name.
        const bool in_name = c >= 21 + static_cast<int>(name) && c < 27 + static_cast<int>(name);
        EXPECT_EQ(colour(1, c), in_name ? MAGENTA : LIGHT_MAGENTA) << c;
    }
    EXPECT_EQ(text_at(v, 2, 21, 38), std::string(38, '~'));
    EXPECT_EQ(written_span(2), (std::pair{21, 58}));
    for (int c = 21; c <= 58; ++c) EXPECT_EQ(colour(2, c), GREY);

    // Credits: each word's first letter magenta, second light magenta.
    EXPECT_EQ(written_span(3), (std::pair{4, 74}));
    EXPECT_NE(v.text_row(3).find("2026"), std::string::npos);
    for (const char* handle : {"Lumen", "Quark", "Mira", "Bitrot", "Nightshift"})
        EXPECT_NE(v.text_row(3).find(handle), std::string::npos) << handle;
    // pos is the place within the current word and goes back to 0 at a blank. Punctuation counts
    // like a letter, so a sign at the start of a word takes the magenta.
    for (int c = 4, pos = 0; c <= 74; ++c) {
        if (v.text_char(3, c) == ' ') {
            pos = 0;
            continue;
        }
        EXPECT_EQ(colour(3, c), pos == 0 ? MAGENTA : pos == 1 ? LIGHT_MAGENTA : LIGHT_GREY) << c;
        ++pos;
    }
    // A blank row separates the credits from the block below.
    EXPECT_EQ(written_span(4), (std::pair{-1, -1}));

    // The bulletin board and the addresses: labels in magenta, values in
    // light magenta, in their columns.
    for (int row = 5; row <= 9; ++row) {
        SCOPED_TRACE(row);
        for (int c = 1; c < 78; ++c) {
            if (v.text_char(row, c) == ' ') continue;
            // Two columns of text: 8 to 27 on the left and 35 to 74 on the right. Something
            // written in the space between them fails.
            const bool left = c >= 8 && c <= 27, right = c >= 35 && c <= 74;
            EXPECT_TRUE(left || right) << c;
            // Labels stand in row 5 at columns 8 to 12, and in rows 5 and 9 at columns 35 to 48.
            // Values on the right begin at column 49.
            const bool label =
                (row == 5 && c >= 8 && c < 13) || ((row == 5 || row == 9) && c >= 35 && c < 49);
            EXPECT_EQ(colour(row, c), label ? MAGENTA : LIGHT_MAGENTA) << c;
        }
    }
    // The loop above skips blanks and would accept an empty block, so the starts of the labels and
    // values are checked for text here.
    EXPECT_NE(v.text_char(5, 8), ' ');
    EXPECT_NE(v.text_char(5, 35), ' ');
    EXPECT_NE(v.text_char(9, 35), ' ');
    for (int row : {5, 6, 7, 9}) EXPECT_NE(v.text_char(row, 49), ' ') << row;
    // Row 8 has no value at column 49; it separates the last label from the rows above.
    EXPECT_EQ(v.text_char(8, 49), ' ');
    std::string left_column, right_column;
    // The widths 20 and 40 match the column ranges above. The line break after each row keeps a
    // search from matching text that runs from one row into the next.
    for (int row = 5; row <= 9; ++row) {
        left_column += text_at(v, row, 8, 20) + "\n";
        right_column += text_at(v, row, 35, 40) + "\n";
    }
    EXPECT_NE(left_column.find("+1 555 01"), std::string::npos) << "a number reserved for fiction";
    EXPECT_NE(text_at(v, 9, 49, 26).find("@example.org"), std::string::npos);

    // The closing remarks.
    for (int row : {11, 12}) {
        const auto [first, last] = written_span(row);
        EXPECT_EQ(first, 4);
        EXPECT_LE(last, 73);
        for (int c = first; c <= last; ++c)
            if (v.text_char(row, c) != ' ') {
                EXPECT_EQ(colour(row, c), CYAN) << row << "," << c;
            }
    }
    // Together with the limit of 73 above, this fixes the right edge: at least one of the two rows
    // must reach it.
    EXPECT_TRUE(written_span(11).second == 73 || written_span(12).second == 73);

    for (int row = 14; row < 25; ++row)
        for (int c = 0; c < 80; ++c) ASSERT_TRUE(untouched(v, row, c)) << row << "," << c;
    // Unlike at the prompt, the cursor ends on the page, in a free row below the box.
    EXPECT_EQ(v.cursor_row, 20);
    EXPECT_EQ(v.cursor_column, 0);
}

TEST(ClosingScreen, StandsInTheStandardTextColours) {
    Closing s;
    Machine fresh;
    // Closing set colours 0 to 15 to black before the mode switch, so equality with an unused
    // machine shows that they were loaded again.
    EXPECT_EQ(s.v().dac, fresh.vga().dac);
    EXPECT_EQ(s.v().palette, fresh.vga().palette);
}

TEST(ClosingScreen, Golden) {
    Closing s;
    // A copy, because the cursor is moved for the picture and the machine's own state is reached
    // through a const reference.
    VgaState v = s.v();
    v.cursor_row = 100; // the cursor blinks below the box; the picture is of the box
    RgbaImage image;
    render_screen(v, FONT, 0, image);
    expect_golden(image, "closing_screen.png");
}

// Ties the short cut in Closing to the real exit path: if a whole run ended with other steps, the
// tests above would be looking at a screen that no reader gets.
TEST(ClosingScreen, IsWhatAWholeRunLeavesBehind) {
    Machine run("2 Esc");
    const RunOutcome out = run.run();
    ASSERT_EQ(out.reason, EndReason::Exit);
    Closing direct;
    // Compares characters and attributes of the visible page. The cursor is not part of text
    // memory and is checked separately.
    EXPECT_EQ(std::string(run.vga().text.begin(), run.vga().text.begin() + 4000),
              std::string(direct.v().text.begin(), direct.v().text.begin() + 4000));
    EXPECT_EQ(run.vga().cursor_row, 20);
    EXPECT_EQ(run.vga().cursor_column, 0);
}

} // namespace
} // namespace korvex::test
