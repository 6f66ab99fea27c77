// SPDX-License-Identifier: MIT
// Text art in: an ANSI or plain code page 437 text screen, as disk
// magazines and their makers write them (.ANS, .ASC, .NFO), read into the
// cells of one 80x25 text screen, and from there into a screen source
// (formats/screen_source.h) in its [text] form.
//
// The bytes are code page 437, each the character the magazine's font shows
// for it (util/codepage.h); 00h is a blank. A line feed moves to the start
// of the next row, a carriage return to the start of this one, a tab to the
// next column that is a multiple of 8. A character written in column 79
// leaves the cursor past the row's end, and the next one goes to the start
// of the next row, as on a DOS screen: a line longer than 80 columns goes on
// in the row under it. DOS's end-of-file byte (1Ah) ends the screen.
//
// ANSI codes (ESC [ parameters letter):
//   m            colours (SGR: formats/screen_source.h's apply_sgr)
//   A B C D      cursor up, down, forward, back (by 1 without a number)
//   H f          cursor to row;column (from 1; 1;1 without numbers)
//   J            2J clears the screen and moves the cursor home
//   K            clears from the cursor to the row's end
//   s u          saves and restores the cursor
// Other codes (?7h and the like) change nothing.
//
// A SAUCE record (the 128 bytes at the end that begin "SAUCE00", with the
// comment block "COMNT" before it) is read and dropped: its title, author
// and group go into the source's first comment.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex {

inline constexpr int TEXT_ART_ROWS = 25;
inline constexpr int TEXT_ART_COLUMNS = 80;

struct Sauce {
    std::string title, author, group; // as written, trailing blanks dropped
    int width = 0;                    // TInfo1 of a character file, 0 if not given
};

struct TextArt {
    // The rows written, top to bottom: each cell a code-page byte and its
    // attribute byte (07h where nothing was written).
    std::vector<std::vector<std::pair<std::uint8_t, std::uint8_t>>> rows;
    std::optional<Sauce> sauce;
};

// Reads the screen. Fails, naming the file and the line, when it runs past
// row 24 of the screen.
Result<TextArt> read_text_art(std::string_view bytes, std::string_view file_name);

// The screen source of the art: drawn at offset 0, its rows in [text] form.
std::string text_art_source(const TextArt& art, std::string_view file_name);

} // namespace korvex
