// SPDX-License-Identifier: MIT
// Previews of the sample issue's art: the backdrop with menu text and an
// article on it.
#include "tools/art/preview.h"

#include "authoring/picture_codec.h"
#include "display/palette.h"
#include "image/png.h"
#include "platform/pc.h"
#include "platform/render.h"

#include "display/font.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace korvex::art {

namespace {

// Rebuilds the reader's screens by writing to the four planes of a simulated VGA and rendering
// that state to PNG. Each screen starts from the unpacked picture; markers, column, strip and text
// then replace bytes in the plane each of them owns, and a palette is chosen last. Text is first
// set on a separate one-plane page and copied over whole, so it replaces what that plane held. The
// order matters where areas overlap, as with the strip and the menu text. The strip sheet at the
// end is drawn straight into an image, without the simulated screen.
constexpr int ROW_BYTES = 80;
// 21 rows of 49 bytes fill 0-1028; three words at 1030, 1032 and 1034 end the page at 1036.
constexpr int PAGE_BYTES = 1036;
constexpr int PAGE_ROWS = 21;
constexpr int SHOWN_ROWS = TEXT_PLANE_ROWS;
// Pages count from 0, so the menu data must hold eight of them, 8 * 1036 = 8288 bytes.
constexpr int PAGE_LAST = 7;
constexpr int START_CURSOR_ROW = 7;

using Palette = std::array<std::uint8_t, 48>;
using TextPage = std::vector<std::uint8_t>; // 400 rows x 80 bytes, one plane

// Picture leaves the backdrop's own pixels, Shown draws the arrow, and Blanked sets the marker's
// plane bits, which on colour 6 changes nothing.
enum class Marker { Picture, Shown, Blanked };

struct Screen {
    VgaState vga;

    explicit Screen(const std::vector<std::uint8_t>& unpacked) {
        vga.mode = 0x0E;
        // Mode 0x0E normally shows 200 rows, each scanned twice; zero here lets each of the 400
        // stored rows have its own scan line.
        vga.max_scan_line = 0;
        for (auto& p : vga.planes) p.assign(VgaState::PLANE_BYTES, 0);
        // Each unpacked row is four plane lines of 80 bytes. Line k goes to plane (k + 3) % 4, so
        // colour bit 1 lands in plane 0 for the markers, bit 2 in plane 1 for text, bit 3 in plane
        // 2 for the column and bit 0 in plane 3. Row 1, k = 2 starts at byte (4 + 2) * 80 = 480.
        for (int y = 0; y < SCREEN_H; ++y)
            for (int k = 0; k < 4; ++k)
                std::memcpy(&vga.planes[static_cast<std::size_t>((k + 3) % 4)][y * ROW_BYTES],
                            &unpacked[static_cast<std::size_t>(y * 4 + k) * ROW_BYTES], ROW_BYTES);
        // The DAC is filled by colour number, so these registers have to turn the shuffled plane
        // bits back into that number.
        std::memcpy(vga.palette.data(), PALETTE_REGISTERS.data(), PALETTE_REGISTERS.size());
        set_colours(START_PALETTE);
    }

    std::uint8_t& at(int plane, int y, int column) {
        return vga.planes[static_cast<std::size_t>(plane)][static_cast<std::size_t>(y) * ROW_BYTES +
                                                           static_cast<std::size_t>(column)];
    }
    void set_colours(const Palette& p) {
        for (std::size_t n = 0; n < 16; ++n) vga.dac[n] = {p[n * 3], p[n * 3 + 1], p[n * 3 + 2]};
    }
    // show_text_page: rows 0-338 of plane 1, all 80 byte columns.
    void show_text(const TextPage& t, int columns = ROW_BYTES) {
        // The page's bytes replace plane 1, blanks included. A smaller column count leaves the
        // bytes to the right as they were.
        for (int y = 0; y < SHOWN_ROWS; ++y)
            for (int c = 0; c < columns; ++c) at(1, y, c) = t[static_cast<std::size_t>(y) * 80 + c];
    }
    void column(bool filled) {
        // Pixel 552 is byte column 69, so bytes 69-79 are written.
        for (int y = 0; y < COLUMN_ROWS; ++y)
            for (int c = COLUMN_LEFT / 8; c < ROW_BYTES; ++c) at(2, y, c) = filled ? 0xFF : 0x00;
    }
    // The strip at rest, after the last step of its slide: the backing at
    // rows 22-321 of byte columns 70-79, then the strip on byte columns 70-77.
    void strip(const Bitmap& sheet, int offset) {
        for (int k = 0; k < STRIP_H; ++k) {
            const int y = STRIP_TOP + k;
            // Covers all ten bytes because the strip copied next is only eight wide; bytes 78 and
            // 79 keep the backing.
            for (int c = 0; c < 10; ++c) at(1, y, 70 + c) = sheet_byte(sheet, k, 70 + c);
            for (int c = 0; c < 8; ++c) at(1, y, 70 + c) = sheet_byte(sheet, k, offset + c);
        }
    }
    void marker(const Bitmap& sheet, int m, Marker state) {
        if (state == Marker::Picture) return;
        // Sheet bits are inverted because the arrow is made by clearing bit 1: a sheet byte of
        // 0x18 is written as 0xE7, turning its two middle pixels from 6 to 4. Each marker is three
        // bytes, or 24 pixels, wide.
        for (int k = 0; k < MARKER_H; ++k)
            for (int j = 0; j < 3; ++j)
                at(0, MARKER_TOP + k, MARKER_LEFT / 8 + 3 * m + j) =
                    state == Marker::Blanked ? 0xFF
                                             : static_cast<std::uint8_t>(~sheet_byte(
                                                   sheet, SHEET_MARKER_TOP + k, 3 * m + j));
    }
    // Packs eight pixels with the leftmost in bit 7; pixels 3 and 4 alone give 0x10 | 0x08 = 0x18.
    static std::uint8_t sheet_byte(const Bitmap& sheet, int row, int column) {
        std::uint8_t b = 0;
        for (int i = 0; i < 8; ++i)
            if (sheet.get(column * 8 + i, row)) b = static_cast<std::uint8_t>(b | (0x80 >> i));
        return b;
    }

    // Renders the state as it stands and changes nothing, so a screen can be altered and written
    // again.
    Status write(const std::filesystem::path& path) const {
        RgbaImage img;
        render_screen(vga, FONT, 0, img);
        return write_png(path, img);
    }
};

// Replaces whole bytes and does not check its range: callers keep row below 21 and column below
// 80.
void draw_glyph(TextPage& t, int row, int column, std::uint8_t c) {
    for (int r = 0; r < 16; ++r)
        t[static_cast<std::size_t>(row * 16 + r) * 80 + static_cast<std::size_t>(column)] =
            FONT[static_cast<std::size_t>(c) * 16 + static_cast<std::size_t>(r)];
}

TextPage menu_text(std::span<const std::uint8_t> page, int cursor_row) {
    TextPage t(static_cast<std::size_t>(SCREEN_H) * 80, 0);
    // The 48 characters go to columns 13-60. Rows are 49 bytes apart, and the last byte of each is
    // not drawn.
    for (int r = 0; r < PAGE_ROWS; ++r)
        for (int i = 0; i < 48; ++i)
            draw_glyph(t, r, 13 + i, page[static_cast<std::size_t>(r * 49 + i)]);
    // Inverts the bar after the glyphs are drawn, since drawing a glyph afterwards would overwrite
    // the inverted bytes.
    for (int y = cursor_row * 16; y < cursor_row * 16 + 16; ++y)
        for (int c = BAR_LEFT / 8; c <= BAR_RIGHT / 8; ++c) {
            auto& b = t[static_cast<std::size_t>(y) * 80 + static_cast<std::size_t>(c)];
            b = static_cast<std::uint8_t>(~b);
        }
    return t;
}

// The first page of an article, laid out as the viewer lays it out.
TextPage article_text(const std::vector<std::uint8_t>& text) {
    TextPage t(static_cast<std::size_t>(SCREEN_H) * 80, 0);
    int row = 0, column = 0;
    for (std::size_t pos = 0; pos < text.size() && row < PAGE_ROWS;) {
        const std::uint8_t b = text[pos++];
        bool end_row = false;
        if (b == 13) {
            end_row = true;
        } else if (b == 9) {
            // A tab moves five columns on from where it stands, not to a fixed stop, and leaves
            // the cells blank.
            column += 5;
        } else {
            draw_glyph(t, row, column, b);
            ++column;
        }
        // A tab can pass the edge too: from column 77 it reaches 82, and the next row still starts
        // at 0.
        if (end_row || column > 79) {
            ++row;
            column = 0;
            // After a 13 this skips the 10 that follows. A row that ends by being full passes over
            // one byte as well.
            ++pos;
        }
    }
    return t;
}

// Low byte first: 0x2C, 0x01 gives 300.
std::uint16_t word(std::span<const std::uint8_t> page, int offset) {
    return static_cast<std::uint16_t>(page[static_cast<std::size_t>(offset)] |
                                      page[static_cast<std::size_t>(offset) + 1] << 8);
}

Palette with_text_white() {
    Palette p = START_PALETTE;
    // Colour 4 starts at byte 4 * 3 = 12, and 63 is the top of the six-bit DAC range.
    p[12] = p[13] = p[14] = 63;
    return p;
}

// The dissolve palette after `steps` steps of fade_to_backdrop.
Palette dissolved(int steps) {
    Palette p = START_PALETTE;
    const std::uint8_t bg[3] = {START_PALETTE[0], START_PALETTE[1], START_PALETTE[2]};
    // Each component moves one unit a step and stops on reaching the background's. One that starts
    // 40 away is 10 away after 30 steps; one that starts 20 away has arrived.
    for (int s = 0; s < steps; ++s)
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] < bg[i % 3])
                ++p[i];
            else if (p[i] > bg[i % 3])
                --p[i];
        }
    return p;
}

} // namespace

// Stops at the first failure and returns its status; previews written before it stay on disk. The
// sheet pointer must not be null.
Status write_previews(const PreviewInputs& in, const std::filesystem::path& dir) {
    auto unpacked = unpack_picture(in.packed_picture);
    if (!unpacked) return unpacked.status();
    const Bitmap& sheet = *in.sheet;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    {
        // draw_backdrop: the picture, the page-forward and row-down markers.
        Screen s(*unpacked);
        s.marker(sheet, 1, Marker::Shown);
        s.marker(sheet, 3, Marker::Shown);
        if (auto st = s.write(dir / "start.png"); !st) return st;
    }

    for (int page = 0; page <= PAGE_LAST; ++page) {
        const auto bytes =
            in.menu_pages.subspan(static_cast<std::size_t>(page) * PAGE_BYTES, PAGE_BYTES);
        // The first and last usable rows, then the strip's byte column in the sheet. The clamp
        // needs first <= last: with first = 9 the bar moves from 7 to 9.
        const int first = word(bytes, 1030), last = word(bytes, 1032), offset = word(bytes, 1034);
        // The bar where the reader first sees it: row 7 on page 0, kept
        // inside each page's rows.
        const int cursor = std::clamp(START_CURSOR_ROW, first, last);
        Screen s(*unpacked);
        s.show_text(TextPage(static_cast<std::size_t>(SCREEN_H) * 80, 0));
        s.column(true);
        s.strip(sheet, offset);
        // Stops at byte column 70, where the strip begins; all 80 columns would wipe it out.
        s.show_text(menu_text(bytes, cursor), 70);
        // Markers 0 and 1 stand for the previous and next page, 2 and 3 for the row above and
        // below; each is shown only when there is somewhere to go.
        s.marker(sheet, 0, page == 0 ? Marker::Picture : Marker::Shown);
        s.marker(sheet, 1, page == PAGE_LAST ? Marker::Blanked : Marker::Shown);
        s.marker(sheet, 2, cursor == first ? Marker::Blanked : Marker::Shown);
        s.marker(sheet, 3, cursor == last ? Marker::Blanked : Marker::Shown);
        s.set_colours(with_text_white());
        if (auto st = s.write(dir / ("menu-" + std::to_string(page) + ".png")); !st) return st;

        if (page == 0) {
            // Esc on page 0: strip out, column cleared, text faded out, then
            // the dissolve.
            s.column(false);
            for (int y = 0; y < SHOWN_ROWS; ++y)
                for (int c = 70; c < ROW_BYTES; ++c) s.at(1, y, c) = 0;
            // Built from the start palette, so this also drops the white text colour set for the
            // menu.
            s.set_colours(dissolved(15));
            if (auto st = s.write(dir / "dissolve-15.png"); !st) return st;
            // Counted from the start palette again, not 30 steps on from the last one.
            s.set_colours(dissolved(30));
            if (auto st = s.write(dir / "dissolve.png"); !st) return st;
        }
    }

    {
        // A fresh screen, so nothing of the menu, its column or its strip is left under the
        // article.
        Screen s(*unpacked);
        s.marker(sheet, 0, Marker::Picture);
        s.marker(sheet, 1, Marker::Shown);
        s.marker(sheet, 2, Marker::Blanked);
        s.marker(sheet, 3, Marker::Shown);
        s.show_text(article_text(in.article));
        s.set_colours(with_text_white());
        if (auto st = s.write(dir / "article.png"); !st) return st;
    }

    {
        // The seven strips on the standing column, at twice their size.
        RgbaImage img(STRIP_COUNT * (STRIP_W + 24) * 2, (STRIP_H + 24) * 2);
        const Palette p = START_PALETTE;
        auto rgb = [&](int n, std::uint8_t* px) {
            for (int i = 0; i < 3; ++i) px[i] = widen_dac(p[static_cast<std::size_t>(n * 3 + i)]);
            px[3] = 255;
        };
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                // Halving the position draws each sheet pixel as a 2x2 block. Every strip sits in
                // a cell 24 pixels wider and taller than itself, so taking off 12 leaves an even
                // margin; sx = 15 gives strip 0, ix = 3.
                const int sx = x / 2, sy = y / 2;
                const int s = sx / (STRIP_W + 24), ix = sx % (STRIP_W + 24) - 12, iy = sy - 12;
                const bool on = ix >= 0 && ix < STRIP_W && iy >= 0 && iy < STRIP_H &&
                                sheet.get(s * STRIP_W + ix, iy);
                // 15 is 11 with the text bit, 4, added: the colour a set strip pixel has on the
                // filled column.
                rgb(on ? 15 : 11, &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4]);
            }
        if (auto st = write_png(dir / "strips.png", img); !st) return st;
    }
    return {};
}

} // namespace korvex::art
