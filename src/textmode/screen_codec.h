// The crunched text-screen format, and the readable screen sources that the
// two stored screens are made from.
//
// This file and screen_codec.cpp use the standard library only (and the
// header-only util/result.h), so that the build-time generator can compile
// them in directly.
//
// Crunched stream. A byte stream without header or terminator, decoded from
// a given byte offset of the text screen with attribute 00h:
//
//   00h-0Fh      foreground := byte (background and blink kept)
//   10h-17h      background := byte - 10h (foreground and blink kept)
//   18h          new line: the line start moves down 160 bytes, and the
//                write position jumps to it
//   19h n        n + 1 blanks (20h) in the current attribute
//   1Ah n c      n + 1 cells of character c (any byte) in the current attribute
//   1Bh          blink := not blink
//   1Ch-1Fh      nothing
//   20h-FFh      the byte as a character, one cell
//
// Screen source. UTF-8 text, read line by line (a CR before the LF is
// dropped):
//
//   # comment lines, and blank lines, before the first section
//   offset 20             byte offset of the grid's top-left cell (even, < 4000)
//   length 207            optional: the exact length the stream must have
//   newlines-after 17     new-line codes after the last row (default 0)
//   [characters]
//   one line per screen row, one character per cell, from the offset's column
//   [colours]
//   one line per row of [characters], one character per cell:
//   0-9, A-F (or a-f)     the cell's foreground colour, on black
//   '.' or ' '            any colour (allowed for blanks only)
//   [end]
//
// Every line between two section markers is a row, even a blank one or one
// that starts with '#'. Characters are those of the magazine's code page
// (menu/codepage.h: code page 437 with the font's redrawn letters, since
// text mode draws with the same font), FFh as the no-break space. Glyphs
// below 20h (the arrows, the block, the pictograms) are written through the
// run code; the control characters themselves (tab, line feed) have none. A row writes its cells
// from the offset's column up to its last non-blank character or its last colour digit, whichever
// is further right; blanks beyond that are not written, so a blank is written at the end of a row
// only when its colour is given. Rows without a cell write nothing. Every written cell has a black
// background and does not blink.
//
// Encoding. The stream begins with the first colour the screen gives and
// code 10h, then writes each row's cells left to right (a colour code only
// where a cell's colour differs from the current one; blank cells of any
// colour never need one), ends every row but the last with a new-line code
// and the last with `newlines-after` of them. Cells that repeat are written
// as runs where that is shorter (19h for blanks, 1Ah for other characters,
// and 1Ah always for characters below 20h), as literal characters where it
// is not or where a run is no shorter. That is the shortest stream; a longer
// exact length is reached by writing runs, from the first on, partly or
// wholly as literal characters.
#pragma once

#include "util/result.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::screen {

inline constexpr std::uint32_t SCREEN_BYTES = 4000; // 80x25 cells of page 0
inline constexpr std::uint32_t ROW_BYTES = 160;
inline constexpr int ANY_COLOUR = -1;

// Decodes a crunched stream in one pass, calling write(position, cell) for
// every cell in order: position the byte offset on the text screen (not
// wrapped at 64 KiB, so it may lie anywhere past the page), cell the
// character in the low byte and the attribute in the high byte. Reads at
// most `length` bytes, and none beyond the end of `stream`. A length that
// ends inside the operands of a 19h or 1Ah code ends the stream there,
// with nothing written for that code.
template <class WriteCell>
void decode_crunched(std::span<const std::uint8_t> stream, std::uint16_t length,
                     std::uint16_t offset, WriteCell&& write) {
    const std::size_t end = std::min<std::size_t>(length, stream.size());
    std::uint8_t attribute = 0x00;
    std::uint32_t line_start = offset;
    std::uint32_t position = offset;
    auto put = [&](std::uint8_t ch, std::size_t count) {
        const auto cell = static_cast<std::uint16_t>(attribute << 8 | ch);
        for (std::size_t i = 0; i < count; ++i, position += 2) write(position, cell);
    };
    std::size_t i = 0;
    while (i < end) {
        const std::uint8_t b = stream[i++];
        if (b >= 0x20) {
            put(b, 1);
        } else if (b <= 0x0F) {
            attribute = static_cast<std::uint8_t>((attribute & 0xF0) | b);
        } else if (b <= 0x17) {
            attribute = static_cast<std::uint8_t>((attribute & 0x8F) | (b - 0x10) << 4);
        } else if (b == 0x18) {
            line_start += ROW_BYTES;
            position = line_start;
        } else if (b == 0x19) {
            if (end - i < 1) break;
            put(0x20, stream[i++] + 1u);
        } else if (b == 0x1A) {
            if (end - i < 2) break;
            const std::uint8_t n = stream[i], c = stream[i + 1];
            i += 2;
            put(c, n + 1u);
        } else if (b == 0x1B) {
            attribute ^= 0x80;
        }
        // 1Ch-1Fh: nothing.
    }
}

// One cell of a screen source: its code-page byte and foreground colour
// (0-15, or ANY_COLOUR for a blank whose colour does not matter).
struct SourceCell {
    std::uint8_t ch = 0x20;
    int colour = ANY_COLOUR;
    bool operator==(const SourceCell&) const = default;
};

struct ScreenSource {
    std::uint16_t offset = 0;
    std::optional<std::size_t> length; // the exact length asked for, if any
    int newlines_after = 0;
    std::vector<std::vector<SourceCell>> rows; // the written cells of each row
};

// Parses a screen source. Faults read "FILE:LINE: message" (with a column
// where one cell is at fault).
Result<ScreenSource> parse_screen_source(std::string_view text, std::string_view file_name);

// The shortest and longest streams that encode the source.
struct EncodedRange {
    std::size_t shortest = 0;
    std::size_t longest = 0;
};
EncodedRange encoded_range(const ScreenSource& source);

// Encodes the source: exactly `length` bytes when given, else exactly
// source.length when that is given, else the shortest stream. Fails, naming
// the file and the bounds, when no stream of that length encodes it or when
// it needs more than 65535 bytes. The result is checked by decoding it back.
Result<std::vector<std::uint8_t>> encode_screen(const ScreenSource& source,
                                                std::string_view file_name,
                                                std::optional<std::size_t> length = {});

// Decodes the stream and compares it with the source, cell by cell: every
// cell of the source written once with its character, black background, no
// blink and (where given) its colour, and nothing else written. The message
// names the first cell that differs.
Status verify_stream(const ScreenSource& source, std::span<const std::uint8_t> stream,
                     std::string_view file_name);

// The readable source of a crunched stream drawn at `offset`: the cells it
// writes, their colours ('.' for blanks but those that end a row), and its
// length and trailing new-line codes. Fails when the stream writes what a
// source cannot hold: a background colour, blink, a cell left of the
// offset's column or past the screen, an unwritten cell inside a row.
Result<std::string> stream_to_source(std::span<const std::uint8_t> stream, std::uint16_t offset,
                                     std::string_view file_name);

// The magazine's code page as screen sources write it (see above): no
// control character; a byte without a character reads as U+FFFD.
std::optional<std::uint8_t> cp437_from_unicode(char32_t c);
char32_t cp437_to_unicode(std::uint8_t b);

} // namespace korvex::screen
