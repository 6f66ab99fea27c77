// SPDX-License-Identifier: MIT
// The magazine's code page: the redrawn positions, the round trip, and
// characters that have no place.
#include "util/codepage.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(CodePage, HungarianLettersAndQuotesStandWhereTheFontDrawsThem) {
    const struct {
        char32_t c;
        std::uint8_t b;
    } cases[] = {
        {U'Í', 0x8C}, {U'Á', 0x8F},  {U'ő', 0x93},  {U'Ó', 0x95},  {U'ű', 0x96}, {U'Ú', 0x97},
        {U'Ű', 0x98}, {U'¤', 0x9E},  {U'Ő', 0xA7},  {U'“', 0xA9},  {U'”', 0xAA}, {U'É', 0x90},
        {U'á', 0xA0}, {U'é', 0x82},  {U'í', 0xA1},  {U'ó', 0xA2},  {U'ö', 0x94}, {U'Ö', 0x99},
        {U'ú', 0xA3}, {U'ü', 0x81},  {U'Ü', 0x9A},  {U'ß', 0xE0},  {U'│', 0xB3}, {U'─', 0xC4},
        {U'§', 0x15}, {U'\t', 0x09}, {U'\r', 0x0D}, {U'\n', 0x0A}, {U'A', 0x41},
    };
    // Checking both directions pins each pair exactly, so a letter that decodes well but encodes
    // to another byte still fails.
    for (const auto& c : cases) {
        EXPECT_EQ(to_code_page(c.c), c.b) << static_cast<unsigned>(c.c);
        EXPECT_EQ(from_code_page(c.b), c.c) << static_cast<unsigned>(c.b);
    }
    // This byte is only decoded: Í encodes to 8Ch, as the table above requires.
    EXPECT_EQ(from_code_page(0x8D), U'Í'); // the second Í
    // CP437's own letters at redrawn places are gone.
    for (const char32_t c : {U'î', U'Å', U'ô', U'û', U'ÿ', U'º', U'α', U'○', U'♪'})
        EXPECT_FALSE(to_code_page(c)) << static_cast<unsigned>(c);
}

TEST(CodePage, EveryCharacterRoundTripsToItsByte) {
    int without = 0;
    for (int b = 0; b < 256; ++b) {
        const auto c = from_code_page(static_cast<std::uint8_t>(b));
        if (!c) {
            ++without;
            continue;
        }
        // 8Dh decodes to Í, which goes back to 8Ch, so it cannot round trip. Since the other bytes
        // must, no two of them can share a character.
        if (b != 0x8D) {
            EXPECT_EQ(to_code_page(*c), b) << b;
        }
    }
    // An exact count, so a position that gains or loses its character fails here even when the
    // remaining round trips hold.
    EXPECT_EQ(without, 4); // 00h, 06h, 07h, 7Fh
}

TEST(CodePage, EncodesUtf8AndDecodesBack) {
    const std::string text = "Árvíztűrő tükörfúrógép\r\n\t“ŐÚ”";
    auto bytes = encode_code_page(text, "t.txt");
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    // One byte for each character, line ends and tab included: 9 + 1 + 12 + 3 + 4 = 29, although
    // the accented letters and quotes take two or three bytes in UTF-8.
    EXPECT_EQ(bytes->size(), 29u);
    EXPECT_EQ((*bytes)[0], 0x8F);
    EXPECT_EQ(decode_code_page(*bytes), text);
    // Decoding has no failure path here: a byte without a character becomes U+FFFD, so such bytes
    // do not survive a decode and encode.
    EXPECT_EQ(decode_code_page(std::vector<std::uint8_t>{0x41, 0x00, 0x7F}), "A\uFFFD\uFFFD");
}

TEST(CodePage, ReportsTheLineAndColumnOfAFault) {
    const struct {
        std::string text;
        // The position of the text's first character, for text that starts inside a larger file.
        // From 7:10, x stands at column 10 and the euro sign is reported at 7:11. Columns count
        // characters, not bytes: in the third case the two-byte é takes one column, putting the
        // bad byte at column 3.
        int first_line, first_column;
        std::string message;
    } cases[] = {
        {"ab\ncd’e", 1, 1, "a.txt:2:3: U+2019 ’ has no place in the code page"},
        {"x€", 7, 10, "a.txt:7:11: U+20AC € has no place in the code page"},
        {"ok\n\nsé\xFF", 1, 1, "a.txt:3:3: the text is not UTF-8"},
        {"\xC3", 1, 1, "a.txt:1:1: the text is not UTF-8"},
        {"\xC0\xAF", 1, 1, "a.txt:1:1: the text is not UTF-8"}, // overlong '/'
        {"a\x01", 1, 1, "a.txt:1:2: U+0001 has no place in the code page"},
    };
    for (const auto& c : cases) {
        auto r = encode_code_page(c.text, "a.txt", c.first_line, c.first_column);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.message(), c.message);
    }
}

} // namespace
} // namespace korvex
