// SPDX-License-Identifier: MIT
// draw_crunched_screen over arbitrary streams, lengths and offsets.
//
// Input: the offset (2 bytes, made even), the length (2 bytes), then the
// stream; the length may be shorter or longer than the stream. Only the
// cells of the 80x25 page from the offset on may change, and each as the
// stream says: the page must equal the page drawn from the same stream cut
// to its length, and the cells past the page and before the offset keep
// their contents.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "display/font.h"
#include "display/screen.h"
#include "formats/screen_source.h"
#include "textmode/screens.h"

#include <algorithm>

namespace korvex::fuzz {

int draw_crunched_screen_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const auto offset = static_cast<std::uint16_t>(in.u16() & ~1u);
    const std::uint16_t length = in.u16();
    const auto stream = in.rest();

    static Machine m;
    set_text_mode(m.k);
    const std::vector<std::uint8_t> before = m.pc.vga().text;
    draw_crunched_screen(m.k, stream, length, offset);
    const std::vector<std::uint8_t>& after = m.pc.vga().text;

    const std::size_t page = screen::SCREEN_BYTES;
    const std::size_t untouched = std::min<std::size_t>(offset, page);
    KORVEX_FUZZ_CHECK(std::equal(before.begin(),
                                 before.begin() + static_cast<std::ptrdiff_t>(untouched),
                                 after.begin()),
                      "a cell before the offset changed");
    KORVEX_FUZZ_CHECK(std::equal(before.begin() + static_cast<std::ptrdiff_t>(page), before.end(),
                                 after.begin() + static_cast<std::ptrdiff_t>(page)),
                      "text memory past the 80x25 page changed");

    // The length counts the stream's bytes: a stream cut to it draws the same.
    const std::size_t cut = std::min<std::size_t>(length, stream.size());
    static Machine again;
    set_text_mode(again.k);
    draw_crunched_screen(again.k, stream.first(cut), static_cast<std::uint16_t>(cut), offset);
    KORVEX_FUZZ_CHECK(again.pc.vga().text == after, "the bytes past the length changed the screen");

    // The toolkit's reading of the stream, where it has one, encodes back
    // into a stream that draws the same page: the same glyphs (text mode
    // draws with the magazine's font, in which 8Ch and 8Dh are both Í) in
    // the same colours, a blank's foreground colour aside, which a source
    // leaves open.
    const auto source_text = screen::stream_to_source(stream.first(cut), offset, "fuzz.txt");
    if (!source_text) {
        check_message(source_text.message(), "fuzz.txt");
        return 0;
    }
    const auto source = screen::parse_screen_source(*source_text, "fuzz.txt");
    KORVEX_FUZZ_CHECK(source.ok(), "stream_to_source wrote a source that does not parse: " +
                                       source.message() + "\n" + *source_text);
    const auto encoded = screen::encode_screen(*source, "fuzz.txt");
    if (!encoded) {
        check_message(encoded.message(), "fuzz.txt");
        return 0;
    }
    const Status back = screen::verify_stream(*source, *encoded, "fuzz.txt");
    KORVEX_FUZZ_CHECK(back.ok(),
                      "the re-encoded stream does not match its source: " + back.message());
    set_text_mode(again.k);
    draw_crunched_screen(again.k, *encoded, static_cast<std::uint16_t>(encoded->size()), offset);
    const std::vector<std::uint8_t>& redrawn = again.pc.vga().text;
    const auto same_glyph = [](std::uint8_t a, std::uint8_t b) {
        return std::equal(FONT.begin() + 16 * a, FONT.begin() + 16 * a + 16, FONT.begin() + 16 * b);
    };
    for (std::size_t at = 0; at < page; at += 2) {
        const bool blanks = after[at] == 0x20 && redrawn[at] == 0x20;
        KORVEX_FUZZ_CHECK(same_glyph(after[at], redrawn[at]) &&
                              (after[at + 1] == redrawn[at + 1] ||
                               (blanks && (after[at + 1] & 0xF0) == (redrawn[at + 1] & 0xF0))),
                          "the re-encoded stream draws cell " + std::to_string(at / 2) +
                              " differently");
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::draw_crunched_screen_one(data, size);
}
#endif
