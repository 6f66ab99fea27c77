// SPDX-License-Identifier: MIT
// The readable screen sources that the two stored text screens are made
// from, their encoder to the crunched format (textmode/screen_codec.h) and
// the way back.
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
// or, in place of the two grids, the cells with their colours inline:
//
//   [text]
//   one line per screen row, one character per cell, where
//   {F}                   sets the foreground colour F (a hex digit) on black
//   {BF}                  sets the whole attribute byte BFh: bit 7 blink,
//                         bits 4-6 the background, bits 0-3 the foreground
//   ESC [ ... m           an ANSI colour code (SGR: 0, 1, 5, 22, 25, 30-37,
//                         39, 40-47, 49, 90-97, 100-107), as ANSI art has it
//   {{                    a '{'
//   [end]
//
// The colour in force starts at 07h and carries on from row to row. A blank on black takes no
// colour; a blank on another background keeps that background (blink shows nothing on a blank and
// is dropped).
//
// Every line between two section markers is a row, even a blank one or one
// that starts with '#'. Characters are those of the magazine's code page
// (util/codepage.h: code page 437 with the font's redrawn letters, since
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
// colour never need one; a background code and the blink toggle only where
// those differ), ends every row but the last with a new-line code
// and the last with `newlines-after` of them. Cells that repeat are written
// as runs where that is shorter (19h for blanks, 1Ah for other characters,
// and 1Ah always for characters below 20h), as literal characters where it
// is not or where a run is no shorter. That is the shortest stream; a longer
// exact length is reached by writing runs, from the first on, partly or
// wholly as literal characters.
#pragma once

#include "textmode/screen_codec.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::screen {

// One cell of a screen source: its code-page byte and foreground colour
// (0-15, or ANY_COLOUR for a blank whose colour does not matter).
struct SourceCell {
    std::uint8_t ch = 0x20;
    int colour = ANY_COLOUR;
    int background = 0; // 0-7
    bool blink = false;
    bool operator==(const SourceCell&) const = default;
};

// An ANSI colour code's parameters applied to an attribute byte (see
// above); codes that set no colour are passed over.
std::uint8_t apply_sgr(std::uint8_t attribute, std::string_view parameters);

// One row of cells, each the character and its attribute byte, as the
// [text] form writes it: "{F}" or "{BF}" where the attribute changes (on cells
// that show it), '{' doubled.
std::string text_row(std::span<const std::pair<std::uint8_t, std::uint8_t>> cells,
                     std::uint8_t& attribute);

struct ScreenSource {
    std::uint16_t offset = 0;
    std::optional<std::size_t> length; // the exact length asked for, if any
    int newlines_after = 0;
    std::vector<std::vector<SourceCell>> rows; // the written cells of each row
};

// Parses a screen source. Faults read "FILE:LINE: message" ("FILE:LINE:
// column N: message" where one cell is at fault).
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
