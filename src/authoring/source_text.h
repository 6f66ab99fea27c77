// SPDX-License-Identifier: MIT
// The one rule every text source of an issue is read by: the articles, the
// contents file and the closing screen.
//
// A source is UTF-8 or code page 437. It is read as UTF-8 when it is valid
// UTF-8, as code page 437 when it is not and every byte of it is a character
// of the code page (tab, line feed and carriage return as themselves) and it
// shows more than blanks (a file of spaces and FFh is taken for binary
// bytes), or as the encoding the maker declares. Read as UTF-8, every byte
// that is not UTF-8 is a fault. Read as the code page, each byte is the
// character the magazine's font shows for it (util/codepage.h), so the bytes
// come back into the archive unchanged; a DOS end-of-file byte (1Ah) ends the
// text, and a SAUCE record after it is dropped.
//
// The text is then put in Unicode's composed form (NFC), a UTF-8 byte-order
// mark at the very start dropped, and every character checked against the
// code page. A character without a place is a fault, one line each, all of
// a run's faults reported together in one form:
//
//   FILE:LINE:COLUMN: U+2013 – has no place in the code page; the font shows
//   - in its place (build --replace-characters puts it there)
//
// LINE counts from 1, COLUMN counts characters from 1 (a tab is one). With
// the stand-ins asked for, each character the font can stand in for is
// replaced, and quotes go in pairs: a „ or ‚ replaced takes the quote that
// closes it (the next “ or ”, ‘ or ’) with it, so that "Warum…“ becomes
// "Warum...", not "Warum...“.
//
// Comment lines (contents: first non-blank '#'; screens: '#' lines outside
// the grid) are not checked. Of a source's faults the first
// SOURCE_FAULTS_SHOWN are reported, then a line "FILE: N more character
// faults (the first 10 are shown)": a file of binary bytes must not make a
// line for each.
#pragma once

#include "util/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

enum class SourceEncoding { Detect, Utf8, Cp437 };

inline constexpr std::size_t SOURCE_FAULTS_SHOWN = 10;

// The source's kind: which lines are comments, and which control
// characters a line may hold (an escape code in a screen's text rows).
enum class SourceKind { Article, Contents, Screen };

struct SourceText {
    std::string text;       // UTF-8, every character in the code page (or replaced by '?')
    bool code_page = false; // read as code page 437
    std::size_t replaced = 0;
};

// The characters the font lacks and can stand in for, and what it shows.
const char* stand_in_for(char32_t c);

// Reads a source by the rule above. Faults are appended to `faults`, one
// line each; the text returned stands in '?' for each faulty character, so
// that the caller can read on and report the faults of its own after them.
SourceText read_source_text(std::string_view bytes, std::string_view file_name, SourceKind kind,
                            SourceEncoding encoding, bool replace_characters,
                            std::vector<std::string>& faults);

// The bytes as code page 437 text in UTF-8 (see above), or nothing when a
// byte has no character. The end-of-file byte and a SAUCE record after it
// are dropped; 1Bh before '[' is the escape of an ANSI code.
bool decode_cp437_text(std::string_view bytes, std::string& utf8);

} // namespace korvex
