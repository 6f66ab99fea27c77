// SPDX-License-Identifier: MIT
// make_art: draws the sample issue's backdrop picture and graphics sheet.
//
//   make_art ART_DIR [--preview DIR --contents FILE --article FILE]
//
// Writes ART_DIR/backdrop.png (640x400, the start palette's colours) and
// ART_DIR/sheet.png (640x600, black clear and white set). The backdrop is
// packed as the toolkit packs it, decoded back and compared, and must fit
// the period reader's 14,560-byte picture buffer. With --preview, also
// writes previews of the screens the reader makes of them (see preview.h),
// using the contents file and one article for the text.
// Exit status: 0 done, 1 a file could not be read or written or a check
// failed (one line on stderr), 2 a bad command line.
#include "tools/art/art.h"
#include "tools/art/preview.h"

#include "authoring/picture_codec.h"
#include "formats/contents.h"
#include "image/png.h"
#include "util/codepage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

using korvex::RgbaImage;
using namespace korvex::art;

// Turns colour numbers into opaque RGBA. Numbers that share a start colour become the same pixel
// here, so check_backdrop has to look at the canvas before this step.
RgbaImage backdrop_image(const Canvas& c) {
    RgbaImage img(SCREEN_W, SCREEN_H);
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            const std::uint32_t rgb = korvex::start_colour_rgb(c.at(x, y));
            // Four bytes a pixel, row by row: pixel (2, 1) starts at byte (640 + 2) * 4 = 2568.
            std::uint8_t* px = &img.pixels[(static_cast<std::size_t>(y) * SCREEN_W + x) * 4];
            px[0] = static_cast<std::uint8_t>(rgb >> 16);
            px[1] = static_cast<std::uint8_t>(rgb >> 8);
            px[2] = static_cast<std::uint8_t>(rgb);
            px[3] = 255;
        }
    return img;
}

RgbaImage sheet_image(const Bitmap& b) {
    RgbaImage img(SHEET_W, SHEET_H);
    for (int y = 0; y < SHEET_H; ++y)
        for (int x = 0; x < SHEET_W; ++x) {
            std::uint8_t* px = &img.pixels[(static_cast<std::size_t>(y) * SHEET_W + x) * 4];
            px[0] = px[1] = px[2] = b.get(x, y) ? 255 : 0;
            px[3] = 255;
        }
    return img;
}

// The rules the reader's use of the planes sets for the picture (art.h).
std::optional<std::string> check_backdrop(const Canvas& c) {
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            const int n = c.at(x, y);
            const std::string at = " at " + std::to_string(x) + "," + std::to_string(y);
            // Tested first and on the whole screen; the tests below apply only to their own areas.
            // The scan stops at the first bad pixel, row by row from the top.
            if (n == 4 || n == 14) return "colour " + std::to_string(n) + at + " cannot be stored";
            // Bit 2 is set in 4-7 and 12-15. Colour 6 is therefore refused in row 338 but allowed
            // from row 339 down, where the marker plate uses it.
            if (y < TEXT_PLANE_ROWS && (n & 4))
                return "colour " + std::to_string(n) + at + " lies under the text";
            if (x >= PANEL_LEFT && x <= PANEL_RIGHT && y <= PANEL_BOTTOM && n != 0)
                return "colour " + std::to_string(n) + at + " lies under the menu";
            // The marker squares cover pixels 216-311 of rows 360-382, and each pixel there must
            // be exactly colour 6.
            if (x >= MARKER_LEFT && x < MARKER_LEFT + MARKER_COUNT * MARKER_W && y >= MARKER_TOP &&
                y < MARKER_TOP + MARKER_H && n != 6)
                return "colour " + std::to_string(n) + at + " lies under a marker";
        }
    return std::nullopt;
}

// Returns nothing if the sheet is good, else a message for the first stray pixel.
std::optional<std::string> check_sheet(const Bitmap& b) {
    for (int y = 0; y < SHEET_H; ++y)
        for (int x = 0; x < SHEET_W; ++x) {
            if (!b.get(x, y)) continue;
            // Seven strips of 64 pixels end at pixel 447, so a set pixel in the backing at 560-639
            // is refused: the backing has to stay clear.
            const bool strip = y < STRIP_H && x < STRIP_COUNT * STRIP_W;
            const bool marker = y >= SHEET_MARKER_TOP && y < SHEET_MARKER_TOP + MARKER_H &&
                                x < MARKER_COUNT * MARKER_W;
            if (!strip && !marker)
                return "set pixel at " + std::to_string(x) + "," + std::to_string(y) +
                       " lies outside the strips and markers";
        }
    return std::nullopt;
}

// Returns nothing on success and the message on failure, so callers test for an error with "if
// (auto e = ...)". Binary mode keeps the line ends as they are in the file.
std::optional<std::string> read_file(const std::filesystem::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return p.string() + ": cannot be read";
    out.assign(std::istreambuf_iterator<char>(in), {});
    return std::nullopt;
}

// Returns the exit status as well, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::cerr << "make_art: " << message << '\n';
    return 1;
}

int usage() {
    std::cerr << "usage: make_art ART_DIR [--preview DIR --contents FILE --article FILE]\n";
    return 2;
}

// Loads and converts the texts, then hands everything to write_previews. Returns 0, or the status
// from fail() at the first step that goes wrong; main passes a nonzero one on as its own.
int previews(const std::vector<std::uint8_t>& packed, const Bitmap& sheet,
             const std::filesystem::path& preview_dir, const std::filesystem::path& contents_path,
             const std::filesystem::path& article_path) {
    std::string contents_text, article_text;
    if (auto e = read_file(contents_path, contents_text)) return fail(*e);
    if (auto e = read_file(article_path, article_text)) return fail(*e);
    auto contents = korvex::parse_contents(contents_text, contents_path.string());
    if (!contents) return fail(contents.message());
    auto pages = korvex::layout_menu_pages(*contents);
    if (!pages) return fail(pages.message());
    auto article = korvex::encode_code_page(article_text, article_path.string());
    if (!article) return fail(article.message());

    PreviewInputs in;
    in.packed_picture = packed;
    // Only the address is kept, so the sheet must outlive the write_previews call; it is main's
    // own and does.
    in.sheet = &sheet;
    in.menu_pages = *pages;
    in.article = std::move(*article);
    // Articles are stored with CR LF line ends.
    std::vector<std::uint8_t> crlf;
    for (const std::uint8_t b : in.article) {
        // Expects bare LF line ends in the article file: the bytes 65 10 66 become 65 13 10 66.
        if (b == 10) crlf.push_back(13);
        crlf.push_back(b);
    }
    // Replaced only after the loop, which is still reading in.article while crlf grows.
    in.article = std::move(crlf);
    if (auto st = write_previews(in, preview_dir); !st) return fail(st.message());
    return 0;
}

} // namespace

// Nothing is written until both drawings have passed their checks and the packed backdrop has
// decoded back to the same pixels. The previews come next, then the size limit, and the two PNGs
// last, so a failed check leaves the PNGs already in ART_DIR untouched.
int main(int argc, char** argv) {
    std::filesystem::path art_dir, preview_dir, contents_path, article_path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop doesn't read it
        // again as an option or as ART_DIR. Returns false if the option is the last argument.
        auto value = [&](std::filesystem::path& p) {
            if (i + 1 >= argc) return false;
            p = argv[++i];
            return true;
        };
        if (a == "--preview") {
            if (!value(preview_dir)) return usage();
        } else if (a == "--contents") {
            if (!value(contents_path)) return usage();
        } else if (a == "--article") {
            // ART_DIR may stand before, between or after the options, but only once: with art_dir
            // already set, a second plain argument falls through to usage(), as does an unknown
            // option.
            if (!value(article_path)) return usage();
        } else if (!a.empty() && a[0] != '-' && art_dir.empty()) {
            art_dir = a;
        } else {
            return usage();
        }
    }
    if (art_dir.empty()) return usage();
    // The previews need both texts, so --preview without either of them is a bad command line
    // (status 2), found before anything is drawn.
    if (!preview_dir.empty() && (contents_path.empty() || article_path.empty())) return usage();

    const Canvas backdrop = draw_backdrop();
    if (auto e = check_backdrop(backdrop)) return fail("backdrop: " + *e);
    const Bitmap sheet = draw_sheet();
    if (auto e = check_sheet(sheet)) return fail("sheet: " + *e);

    const RgbaImage picture = backdrop_image(backdrop);
    auto packed = korvex::encode_picture(picture);
    if (!packed) return fail("backdrop: " + packed.message());
    auto back = korvex::decode_picture_bytes(*packed);
    if (!back) return fail("backdrop: " + back.message());
    // The exact RGBA bytes are compared, so one changed pixel is enough to fail.
    if (back->pixels != picture.pixels)
        return fail("backdrop: the packed picture decodes differently");
    // Done before the size check, so a picture that is over the limit can still be looked at in
    // the previews while it is being cut down.
    if (!preview_dir.empty())
        if (int rc = previews(*packed, sheet, preview_dir, contents_path, article_path)) return rc;

    // A picture of exactly 14,560 bytes still passes.
    if (packed->size() > BACKDROP_BUDGET)
        return fail("backdrop: packs into " + std::to_string(packed->size()) + " bytes, over " +
                    std::to_string(BACKDROP_BUDGET));

    std::error_code ec;
    // The overload with an error code reports failure through ec instead of throwing; ec isn't
    // looked at, so a directory that can't be used is left for the writes below to report.
    std::filesystem::create_directories(art_dir, ec);
    if (auto st = korvex::write_png(art_dir / "backdrop.png", picture); !st)
        return fail(st.message());
    // If this write fails, the new backdrop.png is already in place beside whatever sheet.png was
    // there, so the two may not match until a later run succeeds.
    if (auto st = korvex::write_png(art_dir / "sheet.png", sheet_image(sheet)); !st)
        return fail(st.message());
    std::cout << "backdrop.png: packs into " << packed->size() << " of " << BACKDROP_BUDGET
              << " bytes\n";

    return 0;
}
