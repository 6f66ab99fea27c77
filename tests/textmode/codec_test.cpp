// SPDX-License-Identifier: MIT
// Screen sources and their encoder: parsing, the shortest stream, exact
// lengths, and the way back from a stream to a source.
#include "formats/screen_source.h"
#include "textmode/screens.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvex::screen {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string source_text(std::string_view settings, std::string_view chars,
                        std::string_view colours) {
    return std::string(settings) + "\n[characters]\n" + std::string(chars) + "[colours]\n" +
           std::string(colours) + "[end]\n";
}

// A parse fault is recorded with its message but does not stop the test. The caller goes on with
// an empty source, so one broken text can bring further failures after it.
ScreenSource parse(const std::string& text) {
    auto s = parse_screen_source(text, "t.txt");
    EXPECT_TRUE(s.ok()) << s.message();
    return s.ok() ? *s : ScreenSource{};
}

// An encoder fault gives back an empty vector. Callers that compare sizes or bytes then fail as
// well, because the streams they expect hold at least one byte.
Bytes encode(const ScreenSource& s, std::optional<std::size_t> length = {}) {
    auto e = encode_screen(s, "t.txt", length);
    EXPECT_TRUE(e.ok()) << e.message();
    return e.ok() ? *e : Bytes{};
}

// A run of blanks costs two bytes and a run of another character three, with the count stored less
// one. A tie goes to literals: two blanks stay 20 20, three become 19 02; AAA stays as it is, AAAA
// becomes 1A 03 41. A colour change splits a run, as in EE11. The byte 05h would be read as a
// colour code, so even a single one goes out as the run 1A 00 05.
TEST(ScreenSource, ShortestStreamChoosesLiteralsOrRuns) {
    struct Case {
        const char* chars;
        const char* colours;
        Bytes expected;
    } cases[] = {
        {"A  B", "F..F", {0x0F, 0x10, 0x41, 0x20, 0x20, 0x42, 0x18}},
        {"A   B", "F   F", {0x0F, 0x10, 0x41, 0x19, 0x02, 0x42, 0x18}},
        {"AAA", "EEE", {0x0E, 0x10, 0x41, 0x41, 0x41, 0x18}},
        {"AAAA", "EEEE", {0x0E, 0x10, 0x1A, 0x03, 0x41, 0x18}},
        {"AAAA", "EE11", {0x0E, 0x10, 0x41, 0x41, 0x01, 0x41, 0x41, 0x18}},
        {"▮B", "CC", {0x0C, 0x10, 0x1A, 0x00, 0x05, 0x42, 0x18}},
        {"  X", "  7", {0x07, 0x10, 0x20, 0x20, 0x58, 0x18}},
        {"X", "7  3", {0x07, 0x10, 0x58, 0x03, 0x19, 0x02, 0x18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        // The single new line asked for here is the closing 18h of each expected stream. In the
        // last case the colour row is wider than the character row, so the missing characters
        // count as blanks. The 3 under the fourth cell puts code 03h before the run 19 02, and the
        // two blanks without a colour of their own go into the same run.
        const ScreenSource s =
            parse(source_text("offset 0\nnewlines-after 1", std::string(c.chars) + "\n",
                              std::string(c.colours) + "\n"));
        EXPECT_EQ(encode(s), c.expected);
        EXPECT_EQ(encoded_range(s).shortest, c.expected.size());
    }
}

TEST(ScreenSource, EveryLengthFromShortestToLongestDecodesToTheSameCells) {
    // Blank and character runs long enough to lengthen, over several rows.
    std::string chars = "┌" + std::string(60, ' ') + "┐\n";
    // Blanks between the two corners carry no colour, which leaves the encoder free in how it
    // writes them.
    std::string colours = "5" + std::string(60, ' ') + "5\n";
    std::string wide;
    for (int i = 0; i < 78; ++i) wide += "─";
    for (int i = 0; i < 4; ++i) {
        chars += wide + "\n";
        // Rows alternate between F and D, so each needs a colour code of its own. At offset 2 the
        // 78 cells fill columns 1 to 78 and stay inside the row.
        colours += std::string(78, i % 2 ? 'D' : 'F') + "\n";
    }
    const ScreenSource s = parse(source_text("offset 2\nnewlines-after 3", chars, colours));
    const EncodedRange range = encoded_range(s);
    // Equal bounds would leave the loop a single length and prove nothing about lengthening.
    ASSERT_LT(range.shortest, range.longest);
    for (std::size_t n = range.shortest; n <= range.longest; ++n) {
        // A length that cannot be met comes back as an empty vector, so the size check below stops
        // the test before the stream is verified. Verifying compares cells, not bytes, since
        // streams of different lengths must differ while drawing the same picture.
        const Bytes b = encode(s, n);
        ASSERT_EQ(b.size(), n);
        ASSERT_TRUE(verify_stream(s, b, "t.txt").ok()) << n;
    }
    // One byte below and one above the range must both be refused. The message has to give the
    // length asked for and the range that would work, which is what someone editing a screen needs
    // to know.
    for (std::size_t n : {range.shortest - 1, range.longest + 1}) {
        const auto e = encode_screen(s, "t.txt", n);
        ASSERT_FALSE(e.ok());
        EXPECT_NE(e.message().find("t.txt: cannot be encoded in exactly " + std::to_string(n)),
                  std::string::npos)
            << e.message();
        EXPECT_NE(e.message().find(std::to_string(range.shortest) + " to " +
                                   std::to_string(range.longest)),
                  std::string::npos)
            << e.message();
    }
}

TEST(ScreenSource, FaultsNameTheFileAndLine) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {source_text("offset 21", "A\n", "7\n"), "t.txt:1: offset must be even"},
        {source_text("offset 0\nwidth 3", "A\n", "7\n"), "t.txt:2: unknown setting 'width'"},
        {source_text("offset x", "A\n", "7\n"), "t.txt:1: 'offset' needs a decimal number"},
        {source_text("offset 0", "AB\n", "7\n"), "t.txt:3: column 2: 'B' (42h) has no colour"},
        {source_text("offset 0", "A€\n", "77\n"), "t.txt:3: column 2: U+20AC has no place"},
        {source_text("offset 0", "A\n", "G\n"), "t.txt:5: column 1: a colour is a hex digit"},
        {source_text("offset 0", "A\nB\n", "7\n"), "[colours] has 1 rows, [characters] has 2"},
        {source_text("offset 150", std::string(6, 'A') + "\n", "777777\n"),
         "t.txt:3: the row runs past screen column 79"},
        {"offset 0\n[characters]\nA\n", "t.txt: no [colours] section"},
        {"[characters]\nA\n[colours]\n7\n[end]\n", "t.txt: no 'offset' setting"},
        {source_text("offset 0", "A\n", "7\n") + "more\n", "t.txt:7: text after [end]"},
    };
    for (const auto& c : cases) {
        const auto s = parse_screen_source(c.text, "t.txt");
        // Asserted rather than expected, because the message is read next. The search is for a
        // part of the message, so wording after the quoted part may change freely.
        ASSERT_FALSE(s.ok()) << c.text;
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
    }
}

// The grid is A in colour 7 and B in colour F. The streams stop before the B, write a C in its
// place, leave out the 0Fh so that B keeps colour 07h, set background 4 so that A gets 47h, and
// write a third cell at offset 4.
TEST(ScreenSource, VerifyNamesTheFirstCellThatDiffers) {
    const ScreenSource s = parse(source_text("offset 0", "AB\n", "7F\n"));
    const struct {
        Bytes stream;
        const char* message;
    } cases[] = {
        {{0x07, 0x10, 0x41}, "does not write row 0 column 1"},
        {{0x07, 0x10, 0x41, 0x43}, "row 0 column 1 of the grid is 'C' (43h), should be 'B' (42h)"},
        {{0x07, 0x10, 0x41, 0x42}, "has colour 07h, should be 0Fh"},
        {{0x07, 0x14, 0x41, 0x0F, 0x42}, "has attribute 47h, not black and steady"},
        {{0x07, 0x10, 0x41, 0x0F, 0x42, 0x43}, "writes screen offset 4, outside the grid"},
    };
    for (const auto& c : cases) {
        const Status st = verify_stream(s, c.stream, "t.txt");
        ASSERT_FALSE(st.ok());
        EXPECT_NE(st.message().find(c.message), std::string::npos) << st.message();
    }
}

// The whole way round: stream to source text, text to parsed source, source to stream. The source
// must carry the stream's length, and encoding without an explicit length must give the stored
// bytes back exactly, not just the same picture.
TEST(ScreenSource, StoredScreensComeBackFromTheirStreams) {
    for (const CrunchedScreen* stored : {&DETAIL_SCREEN, &CLOSING_SCREEN}) {
        const auto text = stream_to_source(stored->bytes, stored->offset, "stored");
        ASSERT_TRUE(text.ok()) << text.message();
        const ScreenSource s = parse(*text);
        EXPECT_EQ(s.length, stored->bytes.size());
        EXPECT_TRUE(verify_stream(s, stored->bytes, "stored").ok());
        const Bytes again = encode(s);
        EXPECT_EQ(again, Bytes(stored->bytes.begin(), stored->bytes.end()));
    }
}

// A source has one hex digit of colour per cell, which leaves no place for a background or blink.
// In the third case offset 20 is column 10, and 19 4F writes 80 blanks, the last ten of them in
// columns 0 to 9 of the next row. In the fourth, six blanks start at 3996, where the 4000-byte
// page has room for two.
TEST(ScreenSource, StreamsASourceCannotHold) {
    const struct {
        Bytes stream;
        std::uint16_t offset;
        const char* message;
    } cases[] = {
        {{0x11, 0x41}, 0, "uses a background colour or blink"},
        {{0x1B, 0x41}, 0, "uses a background colour or blink"},
        {{0x19, 0x4F, 0x41}, 20, "writes left of the offset's column"},
        {{0x19, 0x05}, 3996, "writes past the screen"},
    };
    for (const auto& c : cases) {
        const auto s = stream_to_source(c.stream, c.offset, "s.bin");
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
    }
}

TEST(CodePage, SourcesUseTheFontsOwnLetters) {
    // Text mode draws with the magazine's font, so its redrawn places hold.
    EXPECT_EQ(cp437_from_unicode(U'ő'), 0x93);
    // Standard code page 437 has other letters at 93h and 98h. Since ő takes the place of ô at
    // 93h, ô itself must have no code, as checked below.
    EXPECT_EQ(cp437_from_unicode(U'Ű'), 0x98);
    EXPECT_EQ(cp437_from_unicode(U'┌'), 0xDA);
    EXPECT_EQ(cp437_from_unicode(U'·'), 0xFA);
    EXPECT_EQ(cp437_from_unicode(U'▮'), 0x05);
    EXPECT_EQ(cp437_from_unicode(U'ô'), std::nullopt);
    EXPECT_EQ(cp437_from_unicode(U'\t'), std::nullopt);
    EXPECT_EQ(cp437_from_unicode(U'€'), std::nullopt);
    EXPECT_EQ(cp437_to_unicode(0x93), U'ő');
    // A byte with no character to show for it gives the replacement character instead of a control
    // character.
    EXPECT_EQ(cp437_to_unicode(0x0D), U'\uFFFD');
}

// Ties the editable text files to the streams compiled into the program: a change to one without
// the other fails here.
TEST(ScreenSource, TheCheckedInSourcesGiveTheBuiltInStreams) {
    const struct {
        const char* file;
        const CrunchedScreen& screen;
    } sources[] = {{"src/data/screens/detail.txt", DETAIL_SCREEN},
                   {"magazine/closing.txt", CLOSING_SCREEN}};
    for (const auto& src : sources) {
        std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/" + src.file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const ScreenSource s = parse(text.str());
        EXPECT_EQ(encode(s), Bytes(src.screen.bytes.begin(), src.screen.bytes.end())) << src.file;
        // The built-in streams must also be the shortest possible, so a source that asks for a
        // longer stream fails even when its bytes match.
        EXPECT_EQ(encoded_range(s).shortest, src.screen.bytes.size()) << src.file;
    }
}

} // namespace
} // namespace korvex::screen
