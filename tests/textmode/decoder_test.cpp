// SPDX-License-Identifier: MIT
// draw_crunched_screen: the codes, the attribute arithmetic, the line start
// and the length, as seen in the cells that reach text memory.
#include "support/harness.h"

#include "textmode/screens.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace korvex::test {
namespace {

using Cells = std::vector<std::pair<std::uint32_t, std::uint32_t>>; // offset, cell word

// The cells one call writes, in order, as the trace shows them.
Cells draw(Machine& m, std::vector<std::uint8_t> stream, std::uint16_t length,
           std::uint16_t offset) {
    // Cells from an earlier call on the same machine must not be counted, so the trace is emptied
    // first and records just during the draw.
    m.pc.trace().clear();
    m.pc.trace().enabled = true;
    draw_crunched_screen(m.k, stream, length, offset);
    m.pc.trace().enabled = false;
    Cells out;
    for (const auto& e : m.events(Service::TextCell)) out.emplace_back(e.a, e.b);
    return out;
}

// Offsets are in bytes and a cell takes two, so run(0, 5, cell) gives offsets 0, 2, 4, 6 and 8.
Cells run(std::uint32_t offset, int count, std::uint32_t cell) {
    Cells out;
    for (int i = 0; i < count; ++i) out.emplace_back(offset + 2u * i, cell);
    return out;
}

Cells operator+(Cells a, const Cells& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    std::vector<std::uint8_t> stream;
    // Kept apart from the stream's size so that it can cut a stream short or reach past its end.
    // It counts operand bytes too: 19 03 41 needs length 3 for the A, and length 2 gives just the
    // four blanks. A run whose operand lies beyond the length writes nothing.
    std::uint16_t length;
    std::uint16_t offset;
    Cells expected;
};

class Decoder : public ::testing::TestWithParam<Case> {};

// The attribute case goes as follows: 14h and 0Eh give 4Eh, 1Bh flips the top bit to CEh and back
// to 4Eh, a third 1Bh with 11h gives 9Eh, since a background code keeps the blink bit, and the
// last 1Bh gives 1Eh.
TEST_P(Decoder, WritesExactlyTheseCells) {
    const Case& c = GetParam();
    Machine m;
    EXPECT_EQ(draw(m, c.stream, c.length, c.offset), c.expected);
}

const Case CASES[] = {
    {"CharactersBeforeAnyColourAreBlackOnBlack",
     {0x41, 0x0F, 0x42},
     3,
     0,
     {{0, 0x0041}, {2, 0x0F42}}},
    {"RunOfOneBlank", {0x0E, 0x19, 0x00}, 3, 0, {{0, 0x0E20}}},
    {"RunOf256Blanks", {0x0E, 0x19, 0xFF}, 3, 0, run(0, 256, 0x0E20)},
    {"CharacterRun", {0x0A, 0x1A, 0x04, 0xB0}, 4, 0, run(0, 5, 0x0AB0)},
    {"CharacterRunOfAControlByteKeepsTheColour",
     {0x0C, 0x1A, 0x00, 0x05, 0x41},
     5,
     0,
     {{0, 0x0C05}, {2, 0x0C41}}},
    {"NewLinesReturnToTheOffsetsColumn", {0x18, 0x18, 0x41}, 3, 20, {{340, 0x0041}}},
    {"ALongRunContinuesOnTheNextRow",
     {0x07, 0x19, 0x63, 0x41},
     4,
     480,
     run(480, 100, 0x0720) + Cells{{480 + 200, 0x0741}}},
    {"AttributeArithmetic",
     {0x14, 0x0E, 0x41, 0x1B, 0x42, 0x1B, 0x43, 0x1B, 0x11, 0x44, 0x1B, 0x45},
     12,
     0,
     {{0, 0x4E41}, {2, 0xCE42}, {4, 0x4E43}, {6, 0x9E44}, {8, 0x1E45}}},
    {"Codes1CTo1FDoNothing", {0x0B, 0x1C, 0x1D, 0x1E, 0x1F, 0x41}, 6, 8, {{8, 0x0B41}}},
    {"LengthCountsOperandBytes", {0x19, 0x03, 0x41}, 3, 0, run(0, 4, 0x0020) + Cells{{8, 0x0041}}},
    {"LengthEndsBeforeTheCharacter", {0x19, 0x03, 0x41}, 2, 0, run(0, 4, 0x0020)},
    {"ZeroLengthWritesNothing", {0x0F, 0x41}, 0, 0, {}},
    {"LengthEndingInsideABlankRun", {0x41, 0x19, 0x05}, 2, 0, {{0, 0x0041}}},
    {"LengthEndingInsideACharacterRun", {0x41, 0x1A, 0x05, 0x42}, 3, 0, {{0, 0x0041}}},
    {"LengthBeyondTheStreamReadsNoFurther", {0x41, 0x1A}, 200, 0, {{0, 0x0041}}},
    {"CellsPastThePageAreDropped", {0x0F, 0x19, 0x05, 0x18, 0x41}, 5, 3996, run(3996, 2, 0x0F20)},
};

INSTANTIATE_TEST_SUITE_P(Cases, Decoder, ::testing::ValuesIn(CASES),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(DecoderPage, RunsFarPastThePageNeverWrapBackOntoIt) {
    // 300 runs of 256 blanks reach beyond 64 KiB; nothing lands back at the top.
    std::vector<std::uint8_t> stream = {0x0F};
    // 300 runs of 256 cells at two bytes each come to 153600 bytes, more than a 16-bit offset can
    // count.
    for (int i = 0; i < 300; ++i) stream.insert(stream.end(), {0x19, 0xFF});
    stream.push_back(0x41);
    Machine m;
    const Cells cells = draw(m, stream, static_cast<std::uint16_t>(stream.size()), 3000);
    // From offset 3000 to the page's end at 4000 there are 500 cells. The A at the end of the
    // stream must not show up among them.
    EXPECT_EQ(cells, run(3000, 500, 0x0F20));
    EXPECT_EQ(m.vga().text_char(0, 0), 0x20);
    EXPECT_EQ(m.vga().text_attr(0, 0), 0x07);
}

TEST(DecoderState, EachCallStartsAfreshAndLeavesOtherCellsAlone) {
    Machine m;
    draw(m, {0x1C, 0x0E, 0x41}, 3, 0);
    // The B comes out with attribute 00h, so the 0Eh of the first call has not carried over.
    // Offset 162 is row 1, column 1.
    EXPECT_EQ(draw(m, {0x42}, 1, 162), (Cells{{162, 0x0042}}));
    EXPECT_EQ(m.vga().text_char(0, 0), 0x41);
    EXPECT_EQ(m.vga().text_attr(0, 0), 0x0E);
    EXPECT_EQ(m.vga().text_char(0, 1), 0x20);
    EXPECT_EQ(m.vga().text_attr(0, 1), 0x07);
    // Cells go straight to text memory, and the cursor stays where it was.
    EXPECT_EQ(m.vga().cursor_row, 0);
    EXPECT_EQ(m.vga().cursor_column, 0);
}

} // namespace
} // namespace korvex::test
