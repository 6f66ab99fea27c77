// SPDX-License-Identifier: MIT
// Bitmaps, the built-in font's lines of text, the scalers, and font files
// through FreeType.
#include "authoring/lettering.h"

#include "display/font.h"
#include "util/utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace korvex::lettering {

// Makes one-bit lettering by two routes that both end in a Bitmap. The built-in route cuts 8x16
// glyphs out of FONT, sets them side by side by their ink, and leaves enlarging or turning to the
// scalers and the rotation. The other opens a font file through FreeType, finds the pixel size
// that suits the wanted capital height, renders each character and stamps them into one cropped
// bitmap. Nearly all pixel access goes through get and set, whose bounds checks let the other
// functions run over an edge.
Bitmap::Bitmap(int w, int h)
    : width(w), height(h), bits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}

bool Bitmap::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return bits[static_cast<std::size_t>(y) * width + x] != 0;
}

void Bitmap::set(int x, int y, bool on) {
    // Writes outside are dropped, so a stamp that hangs over an edge is clipped.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    bits[static_cast<std::size_t>(y) * width + x] = on ? 1 : 0;
}

void Bitmap::stamp(const Bitmap& b, int x, int y) {
    for (int j = 0; j < b.height; ++j)
        for (int i = 0; i < b.width; ++i)
            if (b.get(i, j)) set(x + i, y + j);
}

Bitmap glyph(std::uint8_t c) {
    Bitmap g(8, 16);
    for (int r = 0; r < 16; ++r) {
        const std::uint8_t row =
            FONT[static_cast<std::size_t>(c) * 16 + static_cast<std::size_t>(r)];
        // The top bit is the leftmost pixel: a row of 0x81 sets columns 0 and 7.
        for (int x = 0; x < 8; ++x) g.set(x, r, (row >> (7 - x)) & 1);
    }
    return g;
}

Bitmap text_line(std::string_view text, int letter_gap, int space_width, int first_row, int rows) {
    struct Piece {
        Bitmap g;
        int left = 0, right = -1; // ink columns; right < left for a space
    };
    std::vector<Piece> pieces;
    int width = 0;
    for (const char ch : text) {
        Piece p{glyph(static_cast<std::uint8_t>(ch))};
        if (ch != ' ') {
            // Starts past the last column, so a character without ink in the chosen rows keeps
            // right < left and is spaced like a space.
            p.left = 8;
            for (int x = 0; x < 8; ++x)
                for (int y = first_row; y < first_row + rows; ++y)
                    if (p.g.get(x, y)) {
                        p.left = std::min(p.left, x);
                        p.right = std::max(p.right, x);
                    }
        }
        if (!pieces.empty()) width += letter_gap;
        // Ink in columns 1 to 6 counts 6 wide; two such letters with a gap of 1 give 13. The
        // drawing loop below must advance x by the same amounts, or the text would not fit the
        // bitmap.
        width += p.right >= p.left ? p.right - p.left + 1 : space_width;
        pieces.push_back(std::move(p));
    }
    Bitmap out(width, rows);
    int x = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (i > 0) x += letter_gap;
        if (p.right < p.left) {
            x += space_width;
            continue;
        }
        for (int gx = p.left; gx <= p.right; ++gx)
            for (int y = 0; y < rows; ++y) out.set(x + gx - p.left, y, p.g.get(gx, first_row + y));
        x += p.right - p.left + 1;
    }
    return out;
}

Bitmap scale2x(const Bitmap& b) {
    Bitmap out(b.width * 2, b.height * 2);
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const bool p = b.get(x, y);
            // Neighbours beyond the edge read as clear, so border pixels need no case of their
            // own.
            const bool a = b.get(x, y - 1), c = b.get(x - 1, y), d = b.get(x + 1, y),
                       e = b.get(x, y + 1);
            // With above and left set, and right, below and the pixel itself clear, only this
            // top-left quarter turns set, which fills the step of a staircase.
            out.set(2 * x, 2 * y, (c == a && c != e && a != d) ? a : p);
            out.set(2 * x + 1, 2 * y, (a == d && a != c && d != e) ? d : p);
            out.set(2 * x, 2 * y + 1, (e == c && e != d && c != a) ? c : p);
            out.set(2 * x + 1, 2 * y + 1, (d == e && d != a && e != c) ? e : p);
        }
    }
    return out;
}

Bitmap scale3x(const Bitmap& b) {
    Bitmap out(b.width * 3, b.height * 3);
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            // A B C / D E F / G H I around E.
            const bool A = b.get(x - 1, y - 1), B = b.get(x, y - 1), C = b.get(x + 1, y - 1);
            const bool D = b.get(x - 1, y), E = b.get(x, y), F = b.get(x + 1, y);
            const bool G = b.get(x - 1, y + 1), H = b.get(x, y + 1), I = b.get(x + 1, y + 1);
            bool o[9];
            // Each flag names a corner whose two neighbours agree while the opposite two differ
            // from them.
            const bool db = D == B && B != F && D != H;
            const bool bf = B == F && B != D && F != H;
            const bool dh = D == H && D != B && H != F;
            const bool hf = H == F && D != H && B != F;
            o[0] = db ? D : E;
            // An edge cell changes only if a corner beside it does and the diagonal past its other
            // end differs from E. With D and B set and E, F and H clear, o[0] is set, but o[1]
            // only if C is set too.
            o[1] = ((db && E != C) || (bf && E != A)) ? B : E;
            o[2] = bf ? F : E;
            o[3] = ((db && E != G) || (dh && E != A)) ? D : E;
            o[4] = E;
            o[5] = ((bf && E != I) || (hf && E != C)) ? F : E;
            o[6] = dh ? D : E;
            o[7] = ((dh && E != I) || (hf && E != G)) ? H : E;
            o[8] = hf ? F : E;
            for (int k = 0; k < 9; ++k) out.set(3 * x + k % 3, 3 * y + k / 3, o[k]);
        }
    }
    return out;
}

Bitmap rotate_cw(const Bitmap& b) {
    Bitmap out(b.height, b.width);
    // Pixel (x, y) lands at (height - 1 - y, x): in an 8x16 glyph, (0, 0) goes to (15, 0).
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) out.set(b.height - 1 - y, x, b.get(x, y));
    return out;
}

struct FontFile::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        // The face goes first, because closing the library also destroys the faces it still holds.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Defined here, where Face is complete, as unique_ptr needs to delete it.
FontFile::~FontFile() = default;

Result<std::unique_ptr<FontFile>> FontFile::open(const std::string& path) {
    using R = Result<std::unique_ptr<FontFile>>;
    std::unique_ptr<FontFile> f(new FontFile);
    // Owned before FreeType starts, so every failure return below releases whatever was opened.
    f->face_ = std::make_unique<Face>();
    f->path_ = path;
    if (FT_Init_FreeType(&f->face_->library) != 0)
        return R::failure(path + ": the font library does not start");
    if (FT_New_Face(f->face_->library, path.c_str(), 0, &f->face_->face) != 0)
        return R::failure(path + ": not a font file FreeType reads (TrueType or OpenType)");
    if (!FT_IS_SCALABLE(f->face_->face))
        return R::failure(path + ": a bitmap font; give a TrueType or OpenType outline font");
    return f;
}

Result<Bitmap> FontFile::line(std::string_view utf8, int cap_height) const {
    using R = Result<Bitmap>;
    FT_Face face = face_->face;
    // The pixel size that gives the capitals their height: H measured at a
    // size, then scaled.
    const auto cap_at = [&](int size) -> int {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        if (FT_Load_Char(face, 'H', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return 0;
        return static_cast<int>(face->glyph->bitmap.rows);
    };
    // A first guess that takes capitals as 7/10 of the size: 14 gives 20. If H then measures 15
    // rows, the next try is 19.
    int size = std::max(4, cap_height * 10 / 7);
    for (int tries = 0; tries < 8; ++tries) {
        const int got = cap_at(size);
        if (got == cap_height || got == 0) break;
        size = std::max(4, size + (cap_height - got));
    }
    // The last try may have changed size after measuring, so it is set again.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));

    struct Placed {
        Bitmap bits;
        int x = 0, top = 0;
    };
    std::vector<Placed> glyphs;
    int pen = 0, min_x = 1 << 20, max_x = -(1 << 20), min_y = 1 << 20, max_y = -(1 << 20);
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char u = decode_utf8_at(utf8, i);
        if (u.length == 0) return R::failure(path_ + ": the text is not UTF-8");
        i += u.length;
        const FT_UInt index = FT_Get_Char_Index(face, u.c);
        // A space may lack a glyph; any other missing character fails the whole line.
        if (index == 0 && u.c != ' ')
            return R::failure(path_ + ": the font has no " +
                              std::string(utf8.substr(i - u.length, u.length)));
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector k;
            // Kerning and advances come in 1/64 pixel; the shift leaves whole pixels.
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k) == 0)
                pen += static_cast<int>(k.x >> 6);
        }
        previous = index;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            return R::failure(path_ + ": a glyph does not render");
        const FT_GlyphSlot g = face->glyph;
        // bitmap_top counts up from the baseline while rows count down, hence the sign: a top of
        // 14 starts at row -14.
        Placed p{Bitmap(static_cast<int>(g->bitmap.width), static_cast<int>(g->bitmap.rows)),
                 pen + g->bitmap_left, -g->bitmap_top};
        for (int y = 0; y < p.bits.height; ++y)
            for (int x = 0; x < p.bits.width; ++x) {
                // Monochrome rows are packed eight pixels to a byte, top bit first, and lie pitch
                // bytes apart.
                const unsigned char byte = g->bitmap.buffer[y * g->bitmap.pitch + x / 8];
                if (byte & (0x80 >> (x % 8))) {
                    p.bits.set(x, y);
                    min_x = std::min(min_x, p.x + x);
                    max_x = std::max(max_x, p.x + x);
                    min_y = std::min(min_y, p.top + y);
                    max_y = std::max(max_y, p.top + y);
                }
            }
        pen += static_cast<int>(g->advance.x >> 6);
        glyphs.push_back(std::move(p));
    }
    // No ink at all, as for empty text or only spaces, leaves the bounds at their starting values.
    if (max_x < min_x) return Bitmap(0, 0);
    Bitmap out(max_x - min_x + 1, max_y - min_y + 1);
    for (const Placed& p : glyphs) out.stamp(p.bits, p.x - min_x, p.top - min_y);
    return out;
}

} // namespace korvex::lettering
