// SPDX-License-Identifier: MIT
// render_font_sheet: draws the built-in font as a PNG contact sheet.
//
//   render_font_sheet font.txt font-sheet.png
//
// The sheet shows all 256 glyphs in a 16x16 grid (each glyph at twice its
// size, white on blue, one-pixel gaps between cells, hex labels at the
// edges), followed by sample text set in the font without gaps, so that
// accents, descenders and box-drawing joins can be judged as they appear on
// screen. The PNG is written uncompressed; standard library only.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Font = std::array<std::array<std::uint8_t, 16>, 256>;

// Reads font.txt: 256 blocks of a "== XX" header and 16 rows of 8 cells.
// Only as strict as needed to draw; gen_font does the real checking.
bool load_font(const std::string& path, Font& font) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    int glyphs = 0;
    // Lines outside a block that are not headers are skipped here. The 16 rows after a header are
    // taken by the inner loop, so a pixel row is never tested as a header.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("== ", 0) != 0) continue;
        // The code in the header picks the slot, so the blocks may come in any order: "== 41"
        // fills font[0x41].
        const int code = std::stoi(line.substr(3, 2), nullptr, 16);
        for (int r = 0; r < 16; ++r) {
            if (!std::getline(in, line)) return false;
            std::uint8_t bits = 0;
            // A short row leaves its missing cells clear and a long one is cut at 8. Any character
            // but '#' counts as clear. The leftmost cell goes to bit 7, so "#......#" gives 0x81.
            for (int c = 0; c < 8 && c < static_cast<int>(line.size()); ++c)
                if (line[static_cast<std::size_t>(c)] == '#')
                    bits = static_cast<std::uint8_t>(bits | (0x80u >> c));
            font[static_cast<std::size_t>(code)][static_cast<std::size_t>(r)] = bits;
        }
        ++glyphs;
    }
    return glyphs == 256;
}

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb PAGE{0x00, 0x00, 0x55};
constexpr Rgb CELL{0x00, 0x00, 0xAA};
constexpr Rgb INK{0xFF, 0xFF, 0xFF};
constexpr Rgb LABEL{0x80, 0xC0, 0xFF};

// Pixels are stored row by row from the top, and each starts as PAGE. Whatever is not drawn over
// keeps that colour, which is how the one-pixel gaps of the grid become visible lines.
struct Image {
    int width, height;
    std::vector<Rgb> pixels;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), PAGE) {}
    // Points outside the image are dropped, so fill and the drawing functions built on it may run
    // over an edge without touching other memory.
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<std::size_t>(y * width + x)] = c;
    }
    void fill(int x, int y, int w, int h, Rgb c) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) set(x + i, y + j, c);
    }
};

// Draws one glyph with its top left corner at (x, y). The whole cell is painted in the paper
// colour first, then each set bit becomes a square of scale x scale pixels, so anything under the
// cell is lost.
void draw_glyph(Image& img, const Font& font, std::uint8_t code, int x, int y, int scale, Rgb ink,
                Rgb paper) {
    img.fill(x, y, 8 * scale, 16 * scale, paper);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c)
            if (font[code][static_cast<std::size_t>(r)] & (0x80u >> c))
                img.fill(x + c * scale, y + r * scale, scale, scale, ink);
}

// The bytes are font codes, not UTF-8, so text with accents must go through encode first. Cells
// follow each other at 8 * scale pixels with nothing between them, which lets box-drawing
// characters join.
void draw_text(Image& img, const Font& font, const std::string& bytes, int x, int y, int scale,
               Rgb ink, Rgb paper) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        draw_glyph(img, font, static_cast<std::uint8_t>(bytes[i]),
                   x + static_cast<int>(i) * 8 * scale, y, scale, ink, paper);
}

// The characters of the sample text that lie outside ASCII, by code.
constexpr std::pair<char32_t, std::uint8_t> CODE_PAGE[] = {
    {U'Á', 0x8F}, {U'á', 0xA0}, {U'É', 0x90}, {U'é', 0x82}, {U'Í', 0x8C}, {U'í', 0xA1},
    {U'Ó', 0x95}, {U'ó', 0xA2}, {U'Ö', 0x99}, {U'ö', 0x94}, {U'Ő', 0xA7}, {U'ő', 0x93},
    {U'Ú', 0x97}, {U'ú', 0xA3}, {U'Ü', 0x9A}, {U'ü', 0x81}, {U'Ű', 0x98}, {U'ű', 0x96},
    {U'Ç', 0x80}, {U'ç', 0x87}, {U'ñ', 0xA4}, {U'Ñ', 0xA5}, {U'ä', 0x84}, {U'Ä', 0x8E},
    {U'ß', 0xE0}, {U'«', 0xAE}, {U'»', 0xAF}, {U'“', 0xA9}, {U'”', 0xAA}, {U'¿', 0xA8},
    {U'¡', 0xAD}, {U'£', 0x9C}, {U'¢', 0x9B}, {U'¥', 0x9D}, {U'¤', 0x9E}, {U'ƒ', 0x9F},
    {U'░', 0xB0}, {U'▒', 0xB1}, {U'▓', 0xB2}, {U'│', 0xB3}, {U'┤', 0xB4}, {U'╡', 0xB5},
    {U'╢', 0xB6}, {U'╖', 0xB7}, {U'╕', 0xB8}, {U'╣', 0xB9}, {U'║', 0xBA}, {U'╗', 0xBB},
    {U'╝', 0xBC}, {U'╜', 0xBD}, {U'╛', 0xBE}, {U'┐', 0xBF}, {U'└', 0xC0}, {U'┴', 0xC1},
    {U'┬', 0xC2}, {U'├', 0xC3}, {U'─', 0xC4}, {U'┼', 0xC5}, {U'╞', 0xC6}, {U'╟', 0xC7},
    {U'╚', 0xC8}, {U'╔', 0xC9}, {U'╩', 0xCA}, {U'╦', 0xCB}, {U'╠', 0xCC}, {U'═', 0xCD},
    {U'╬', 0xCE}, {U'╧', 0xCF}, {U'╨', 0xD0}, {U'╤', 0xD1}, {U'╥', 0xD2}, {U'╙', 0xD3},
    {U'╘', 0xD4}, {U'╒', 0xD5}, {U'╓', 0xD6}, {U'╫', 0xD7}, {U'╪', 0xD8}, {U'┘', 0xD9},
    {U'┌', 0xDA}, {U'█', 0xDB}, {U'▄', 0xDC}, {U'▌', 0xDD}, {U'▐', 0xDE}, {U'▀', 0xDF},
    {U'■', 0xFE}, {U'±', 0xF1}, {U'≥', 0xF2}, {U'≤', 0xF3}, {U'÷', 0xF6}, {U'≈', 0xF7},
    {U'°', 0xF8}, {U'√', 0xFB}, {U'²', 0xFD}, {U'π', 0xE3}, {U'Σ', 0xE4}, {U'µ', 0xE6},
    {U'Ω', 0xEA}, {U'∞', 0xEC}, {U'≡', 0xF0}, {U'♪', 0x0D}, {U'♫', 0x0E}, {U'►', 0x10},
    {U'◄', 0x11}, {U'↑', 0x18}, {U'↓', 0x19}, {U'→', 0x1A}, {U'←', 0x1B}, {U'▲', 0x1E},
    {U'▼', 0x1F}, {U'§', 0x15}, {U'¶', 0x14},
};

// UTF-8 sample text to font codes; unknown characters become '?'.
std::string encode(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // Plain char may be signed. Without the cast, bytes from 0x80 up could turn negative and
        // fail the lead byte tests below.
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone tells the length of the sequence, and the mask on the next line
        // keeps its payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For C3 A9, C3
        // leaves 3, then 3 << 6 | 0x29 gives U+00E9, which CODE_PAGE maps to 0x82.
        const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t cp = len == 1 ? b : b & (0x7Fu >> len);
        // The second bound ends the loop at the end of the string if the last sequence is cut
        // short.
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // The '?' stays when no entry matches, so each character outside the table still takes
        // exactly one cell and the columns after it keep their places.
        char mapped = '?';
        for (const auto& [u, code] : CODE_PAGE)
            if (u == cp) mapped = static_cast<char>(code);
        out += mapped;
    }
    return out;
}

// ---- PNG, stored (uncompressed) deflate blocks

std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    // The table is built on the first call and kept. Each entry is the remainder of one byte
    // value, worked out low bit first with the reversed polynomial that PNG uses.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The value is inverted on entry and again on return. That makes the default 0 start from all
    // ones, and lets a returned value be passed back in as crc to carry on over further data.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Appends x with its high byte first, the order PNG uses for lengths, sizes and checksums: 273
// becomes 00 00 01 11.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}

// The length counts the body alone, while the CRC covers the type and the body. That is why the
// two are joined in typed before the sum is taken. The type must have at least four characters.
void chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& body) {
    put32(png, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, crc32(typed.data(), typed.size()));
}

// Builds the file in three layers: rows of RGB bytes, each led by a filter byte, then a zlib
// stream of stored blocks around them, then the PNG chunks.
std::vector<std::uint8_t> encode_png(const Image& img) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < img.height; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < img.width; ++x) {
            const Rgb& p = img.pixels[static_cast<std::size_t>(y * img.width + x)];
            raw.insert(raw.end(), {p.r, p.g, p.b});
        }
    }
    // The zlib header: deflate with a 32 KB window and no preset dictionary. Read as one number,
    // the two bytes must be a multiple of 31, and 0x7801 is 31 * 991.
    std::vector<std::uint8_t> z{0x78, 0x01};
    // Adler-32 of the uncompressed bytes, filter bytes included. Both sums are reduced at every
    // step, so they stay far below the 32-bit limit.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    // A stored block holds at most 65535 bytes because its length field has 16 bits; 70000 bytes
    // would make blocks of 65535 and 4465. The test for pos == 0 lets empty data still produce the
    // one final block that a deflate stream needs.
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // Bit 0 marks the final block and the two type bits are 0 for stored. The rest of the byte
        // is padding, since the length must start on a byte boundary.
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement, which a decoder checks. This
        // is the opposite byte order to put32.
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        if (last) break;
    }
    put32(z, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(img.width));
    put32(ihdr, static_cast<std::uint32_t>(img.height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: render_font_sheet font.txt out.png\n";
        return 1;
    }
    Font font{};
    if (!load_font(argv[1], font)) {
        std::cerr << argv[1] << ": cannot read 256 glyphs\n";
        return 1;
    }

    const std::vector<std::string> sample = {
        "The quick brown fox jumps over the lazy dog.",
        "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG!",
        "0123456789 ({[<=>]}) +-*/ #$%&@ ?!.,:;'\"`~^_|\\",
        "Árvíztűrő tükörfúrógép ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP",
        "«Ça?» “Ñandú” ¿Qué? ¡Äß! £5 ¢ ¥ ¤ ƒ §¶ ♪♫ ►◄ ▲▼",
        "±≥≤÷≈° √x² π Σ µ Ω ∞ ≡ ←↑→↓",
        "",
        "╔═══╦═══╗ ┌───┬───┐ ╓───╥───╖ ╒═══╤═══╕ ░░▒▒▓▓██",
        "║ A ║ B ║ │ 1 │ 2 │ ║ x ║ y ║ │ x │ y │ ░░▒▒▓▓██",
        "╠═══╬═══╣ ├───┼───┤ ╟───╫───╢ ╞═══╪═══╡ ▀▀▄▄▌▐■",
        "╚═══╩═══╝ └───┴───┘ ╙───╨───╜ ╘═══╧═══╛",
    };

    constexpr int SCALE = 2;
    constexpr int CW = 8 * SCALE, CH = 16 * SCALE;
    constexpr int MARGIN = 16;
    constexpr int LABEL_W = 8 + 8; // one glyph at scale 1 plus a gap
    // Sixteen cells have seventeen gap lines, counting both outer edges, so the grid is 16 * 16 +
    // 17 = 273 pixels wide and 16 * 32 + 17 = 529 high.
    const int grid_w = 16 * CW + 17;
    const int grid_h = 16 * CH + 17;

    // Lengths are taken after encoding, since a character such as '√' is three bytes in UTF-8 but
    // one cell on the sheet.
    std::size_t longest = 0;
    for (const auto& s : sample) longest = std::max(longest, encode(s).size());
    const int text_w = static_cast<int>(longest) * CW;
    const int width = MARGIN * 2 + std::max(LABEL_W + grid_w, text_w);
    const std::string title = encode("Korvex 8x16 font, codes 00-FF");
    const int title_y = MARGIN;
    // The grid (with its row labels) is centred under the title.
    const int grid_x = (width - LABEL_W - grid_w) / 2 + LABEL_W;
    // Below the title come a gap of 8, the column labels 16 high and a gap of 4, so the grid
    // starts at 16 + 32 + 8 + 16 + 4 = 76. The label position in the loop below relies on the last
    // two terms.
    const int grid_y = title_y + CH + 8 + 16 + 4;
    const int text_y = grid_y + grid_h + MARGIN;
    const int height = text_y + static_cast<int>(sample.size()) * CH + MARGIN;

    Image img(width, height);
    draw_text(img, font, title, (width - static_cast<int>(title.size()) * CW) / 2, title_y, SCALE,
              INK, PAGE);
    const char* hex = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        // column labels above, row labels to the left (scale 1, centred on the cell)
        draw_glyph(img, font, static_cast<std::uint8_t>(hex[i]), grid_x + 1 + i * (CW + 1) + 4,
                   grid_y - 16 - 4, 1, LABEL, PAGE);
        draw_glyph(img, font, static_cast<std::uint8_t>(hex[i]), grid_x - LABEL_W,
                   grid_y + 1 + i * (CH + 1) + 8, 1, LABEL, PAGE);
    }
    // The high hex digit of a code is its row and the low one its column. Code 0x41 is in column 1
    // of row 4, so its cell starts 18 pixels right of and 133 below the grid's corner.
    for (int code = 0; code < 256; ++code) {
        const int x = grid_x + 1 + (code % 16) * (CW + 1);
        const int y = grid_y + 1 + (code / 16) * (CH + 1);
        draw_glyph(img, font, static_cast<std::uint8_t>(code), x, y, SCALE, INK, CELL);
    }
    // The panel reaches 4 pixels above and below the text. It must be painted before the lines, or
    // it would cover them.
    img.fill(MARGIN, text_y - 4, width - 2 * MARGIN, static_cast<int>(sample.size()) * CH + 8,
             CELL);
    for (std::size_t i = 0; i < sample.size(); ++i)
        draw_text(img, font, encode(sample[i]), MARGIN, text_y + static_cast<int>(i) * CH, SCALE,
                  INK, CELL);

    const auto png = encode_png(img);
    // Binary mode keeps newline bytes in the image data from being translated on platforms that do
    // so. A failed open needs no test of its own, because the write then fails too.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()))) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
