// SPDX-License-Identifier: MIT
// The magazine's code page: Unicode characters <-> the byte values of the
// built-in font.
//
// The font follows code page 437 with a few positions redrawn for Hungarian
// and typography:
//
//   8Ch, 8Dh  Í (both)      93h  ő      97h  Ú      A7h  Ő
//   8Fh       Á             95h  Ó      98h  Ű      A9h  “  (opening)
//   9Eh       ¤             96h  ű      E0h  ß      AAh  ”  (closing)
//   ABh, ACh  small ( and ) (taken as the superscript parentheses ⁽ ⁾)
//   E1h       a small ring  (taken as ˚)
//
// and otherwise the standard code page 437 places: 90h É, A0h á, 82h é,
// A1h í, A2h ó, 94h ö, 99h Ö, A3h ú, 81h ü, 9Ah Ü, the box-drawing block
// B0h-DFh, the symbols of 0Ch-1Fh (♀ ♫ ☼ ► ...), and so on. 01h-04h are
// thick arrows (⬆ ⬇ ➡ ⬅), 05h a solid block (▮), 08h a tick (✓), 0Bh a
// note (♩). FFh is a blank, taken as the no-break space.
//
// Text files keep three control characters as they are: tab (09h), line
// feed (0Ah) and carriage return (0Dh). The CP437 symbols that would share
// those bytes (○ ◙ ♪) have no place. Bytes 00h, 06h, 07h and 7Fh have no
// character: 00h and 7Fh are blank glyphs, 06h and 07h unnamed pictograms.
#pragma once

#include "util/result.h"
#include "util/utf8.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// The byte that shows c, if any. Í gives 8Ch (8Dh draws the same glyph).
std::optional<std::uint8_t> to_code_page(char32_t c);

// The character that byte b shows, or nothing for 00h, 06h, 07h and 7Fh.
// Every byte but those decodes to a character that to_code_page maps back
// to the same byte, 8Dh excepted (it decodes to Í, which encodes as 8Ch).
std::optional<char32_t> from_code_page(std::uint8_t b);

// Converts UTF-8 text to code-page bytes, character for character. On a
// character without a place, or bytes that are not UTF-8, fails with
// "FILE:LINE:COLUMN: message", where LINE counts line feeds from
// first_line and COLUMN counts characters (a tab is one) from first_column
// on the first line and from 1 on later lines.
Result<std::vector<std::uint8_t>> encode_code_page(std::string_view utf8,
                                                   std::string_view file_name, int first_line = 1,
                                                   int first_column = 1);

// Converts code-page bytes to UTF-8; a byte without a character becomes
// U+FFFD.
std::string decode_code_page(std::span<const std::uint8_t> bytes);

// The character's notation in messages: "U+2019 ’" (the character itself
// left out when it is a control character).
std::string describe_char(char32_t c);

} // namespace korvex
