// SPDX-License-Identifier: MIT
// Lettering for the art: one-bit bitmaps, lines of text in the
// built-in 8x16 font or in a TrueType or OpenType font (through FreeType),
// and the pixel-art scalers that enlarge the built-in letters.
//
// The built-in font is the magazine's own (display/font.h), so it ships
// with every build under the project's licence. A font file is rendered
// with FreeType's monochrome hinting (FT_LOAD_TARGET_MONO): the hinter fits
// every stem to whole pixels and the renderer sets a pixel only where the
// outline covers its centre, so that the letters stay crisp at the few
// dozen pixels a strip has.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::lettering {

// One bit a pixel (stored a byte a pixel); reads outside are clear.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;

    Bitmap() = default;
    Bitmap(int w, int h);
    bool get(int x, int y) const;
    void set(int x, int y, bool on = true);
    // Sets the pixels that b sets, its top-left at (x, y).
    void stamp(const Bitmap& b, int x, int y);
};

// Glyph c of the built-in font, 8 x 16.
Bitmap glyph(std::uint8_t c);
// A line of code-page text in the built-in font, rows first_row to
// first_row + rows - 1 of each glyph (3 and 9: the capitals and digits).
// Letters are set by their ink, letter_gap clear columns apart; a space is
// space_width columns.
Bitmap text_line(std::string_view text, int letter_gap, int space_width, int first_row = 3,
                 int rows = 9);
// Doubling and tripling that round off staircases (the EPX family of
// scalers: a corner pixel takes its neighbours' value where two of them
// agree and the opposite two do not).
Bitmap scale2x(const Bitmap& b);
Bitmap scale3x(const Bitmap& b);
// A quarter turn clockwise: the top row becomes the right column.
Bitmap rotate_cw(const Bitmap& b);

// A TrueType or OpenType font file, opened through FreeType.
class FontFile {
  public:
    static Result<std::unique_ptr<FontFile>> open(const std::string& path);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // A line of UTF-8 text with its capitals `cap_height` pixels tall,
    // cropped to its ink.
    Result<Bitmap> line(std::string_view utf8, int cap_height) const;
    const std::string& path() const { return path_; }

  private:
    FontFile() = default;
    struct Face;
    std::unique_ptr<Face> face_;
    std::string path_;
};

} // namespace korvex::lettering
