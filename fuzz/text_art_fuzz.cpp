// SPDX-License-Identifier: MIT
// korvex-pack import over arbitrary bytes: an ANSI or code page 437 screen.
//
// The art is refused with one line that names the file, or it is read into
// at most 25 rows of 80 cells, and the source written from it parses and
// encodes into a stream that draws exactly those cells (trailing blanks on
// black aside, which write nothing).
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "formats/screen_source.h"
#include "formats/text_art.h"

#include <string_view>

namespace korvex::fuzz {

int text_art_one(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto art = read_text_art(bytes, "art.ans");
    if (!art) {
        check_message(art.message(), "art.ans:");
        return 0;
    }
    KORVEX_FUZZ_CHECK(art->rows.size() <= TEXT_ART_ROWS, "more rows than the screen has");
    for (const auto& row : art->rows)
        KORVEX_FUZZ_CHECK(row.size() == TEXT_ART_COLUMNS, "a row that is not 80 cells");
    const std::string source = text_art_source(*art, "art.ans");
    const auto parsed = screen::parse_screen_source(source, "closing.txt");
    KORVEX_FUZZ_CHECK(parsed.ok(), "the imported source does not parse: " + parsed.message());
    const auto stream = screen::encode_screen(*parsed, "closing.txt");
    KORVEX_FUZZ_CHECK(stream.ok(), "the imported source does not encode: " + stream.message());
    // The stream draws the art's cells: characters, and the colours they show.
    std::vector<std::uint16_t> drawn(25 * 80, 0x0720);
    screen::decode_crunched(*stream, static_cast<std::uint16_t>(stream->size()), 0,
                            [&](std::uint32_t p, std::uint16_t cell) {
                                KORVEX_FUZZ_CHECK(p < screen::SCREEN_BYTES,
                                                  "a cell past the screen");
                                drawn[p / 2] = cell;
                            });
    for (std::size_t r = 0; r < art->rows.size(); ++r)
        for (std::size_t c = 0; c < TEXT_ART_COLUMNS; ++c) {
            const auto [ch, attribute] = art->rows[r][c];
            const std::uint16_t got = drawn[r * 80 + c];
            const auto got_ch = static_cast<std::uint8_t>(got),
                       got_attr = static_cast<std::uint8_t>(got >> 8);
            // 8Dh draws as Í and reads back as 8Ch, the same glyph.
            KORVEX_FUZZ_CHECK(got_ch == ch || (ch == 0x8D && got_ch == 0x8C),
                              "a cell's character differs at row " + std::to_string(r));
            if (ch == 0x20 || ch == 0xFF)
                KORVEX_FUZZ_CHECK(ch == 0xFF || (got_attr & 0x70) == (attribute & 0x70),
                                  "a blank's background differs at row " + std::to_string(r));
            else
                KORVEX_FUZZ_CHECK(got_attr == attribute,
                                  "a cell's colour differs at row " + std::to_string(r));
        }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::text_art_one(data, size);
}
#endif
