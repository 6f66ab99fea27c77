// SPDX-License-Identifier: MIT
// The starter issue of korvex-pack new: its texts, its closing screen, the
// palette file, and writing them all out with the embedded art.
#include "authoring/starter.h"

#include "authoring/lettering.h"
#include "authoring/picture_codec.h"
#include "authoring/sheet_codec.h"
#include "authoring/strips.h"
#include "image/png.h"
#include "util/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// contents_for looks up the "page 0" line and the heading under it by their exact text, so a
// change to either must be made there too. The ids 0, 1 and 2 belong to the three article files
// that write_starter_issue writes.
constexpr const char* CONTENTS = R"(# The contents of the issue: its menu pages, 1 to 8 of them.
#
#   page N strip S   begins page N (0, 1, 2 ... in order); S picks the strip
#                    of art/sheet.png shown beside it: 0, 8, 16, 24, 32, 40
#                    or 48 (the strips of this sheet read WORKSHOP, STORIES,
#                    FICTION, VGA NOTEBOOK, FORMATS, EDITORIAL, POETRY)
#   page N strip S NAME   the same, naming the page's section: korvex-pack
#                    strip SRC draws NAME into that strip
#   heading TEXT     a section heading, at most 46 characters
#   blank            an empty row
#   ID TITLE         an article: item id 0 to 199 and a title of at most 44
#                    characters; its text is articles/ID.txt (three digits)
#
# A page holds 21 rows: the box's top edge, then a heading and its
# separator, each article and blank one row, each later heading three.
# Page 0 starts two rows lower than the others.

page 0 strip 40 EDITORIAL
heading M Y   I S S U E   #1
0  Welcome to the issue
1  How this issue was made
2  What comes next
)";

constexpr const char* ARTICLE_0 = R"(Welcome to the issue

This is the first article of a new issue. Its text lives in articles/000.txt
and its title in contents.txt, on the row that reads "0  Welcome to the
issue".

An article is plain text in UTF-8, at most 80 columns a line and 21 lines a
screen page; Up and Down turn its pages. Write it in any editor, then run

    korvex-pack build . out
    korvex -C out

from the issue's folder to read it.
)";

constexpr const char* ARTICLE_1 = R"(How this issue was made

With korvex-pack alone:

    korvex-pack new my-issue       this folder, to start from
    korvex-pack build my-issue out the three archive files, korvex1.dat,
                                   korvex2.dat and korvex3.dat
    korvex-pack verify out         every item loaded as the reader loads it

The art is in art/: backdrop.png, the picture behind the menu, and
sheet.png, the strips and the markers. art/palette.gpl holds the sixteen
colours the backdrop may use, for GIMP and other paint programs.
)";

constexpr const char* ARTICLE_2 = R"(What comes next

Add articles: a file articles/NNN.txt and a row "NNN  Title" in
contents.txt. Add pages: "page 1 strip 8" and the rows under it. Change
closing.txt, the screen left standing when the reader ends.
)";

// The closing screen's rows and the colour of each row's text; the frame is
// light magenta.
const std::pair<const char*, char> CLOSING_ROWS[] = {
    {"  You have been reading MY ISSUE #1.  ", 'F'},
    {"  Made with korvex-pack.              ", '7'},
};

// Builds the characters and the colours side by side, one colour row for each character row, since
// the format lists them as two separate blocks. The built-in rows hold 38 characters, which with
// the frame at both sides makes 40 cells.
std::string closing_source(const char* first_row = CLOSING_ROWS[0].first) {
    std::string s = "# The closing screen, left standing when the reader ends: one character\n"
                    "# a cell in [characters], its colour (a hex digit, 0-F, on black) in\n"
                    "# [colours]; '.' or a blank for a blank cell.\n"
                    "offset 0\n"
                    "newlines-after 2\n"
                    "[characters]\n";
    std::vector<std::string> chars, colours;
    std::string top = "\u250C", bottom = "\u2514", edge_colours = "D";
    // The line-drawing characters take several bytes each in UTF-8 but one cell each, so
    // edge_colours gets one digit for each of them: 1 + 38 + 1 = 40.
    for (int i = 0; i < 38; ++i) top += "\u2500", bottom += "\u2500", edge_colours += 'D';
    top += "\u2510", bottom += "\u2518", edge_colours += 'D';
    chars.push_back(top);
    colours.push_back(edge_colours);
    for (auto [text, colour] : CLOSING_ROWS) {
        // The colour 'F' is what marks the row that names the issue. A second row given that
        // colour would have its text replaced as well.
        if (colour == 'F') text = first_row;
        chars.push_back(std::string("\u2502") + text + "\u2502");
        std::string c = "D";
        for (const char* p = text; *p; ++p) c += *p == ' ' ? ' ' : colour;
        colours.push_back(c + "D");
    }
    chars.push_back(bottom);
    colours.push_back(edge_colours);
    for (const auto& row : chars) s += row + "\n";
    s += "[colours]\n";
    for (const auto& row : colours) s += row + "\n";
    s += "[end]\n";
    return s;
}

// The index is the colour's number, so the entries must keep their places. An empty string means
// no note: start_palette_gpl then writes the colour's number alone.
const char* const COLOUR_ROLES[16] = {
    "the menu's pane; text over it shows in colour 4",
    "",
    "stays at exit until the fade to black",
    "",
    "the text colour (the same as 8 at start: use 8)",
    "",
    "under the markers",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "(the same as 7 at start: use 7)",
    "",
};

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which bytes above 7Fh can be as plain char. In the C locale only a to z change, so
    // the bytes of other UTF-8 characters stay as they are.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The title spaced out, as the sample's heading is, when that fits.
std::string heading_for(const std::string& title, int number) {
    const std::string plain = upper(title) + " #" + std::to_string(number);
    std::string spaced;
    for (const char c : upper(title)) {
        // A blank goes before each character but the first, so a space in the title widens to
        // three: "My Zine" with number 3 becomes "M Y   Z I N E   #3".
        if (!spaced.empty()) spaced += ' ';
        spaced += c == ' ' ? std::string(" ") : std::string(1, c);
    }
    spaced += "   #" + std::to_string(number);
    // 46 is the longest heading that the notes in CONTENTS allow. With a one-digit number, a title
    // of n characters takes 2n + 4, so 21 characters still fit spaced out and 22 fall back to the
    // plain form.
    return spaced.size() <= 46 ? spaced : plain;
}

std::string contents_for(const StarterOptions& o) {
    std::string s = CONTENTS;
    // This must equal the two lines in CONTENTS byte for byte, as its position and its length
    // decide what is cut out. The notes before it and the article rows after it are kept.
    const std::string head = "page 0 strip 40 EDITORIAL\nheading M Y   I S S U E   #1\n";
    const std::size_t at = s.find(head);
    return s.substr(0, at) + "title " + o.title + "\nnumber " + std::to_string(o.number) +
           "\n\npage 0 strip 40 " + upper(o.title) + "\nheading " + heading_for(o.title, o.number) +
           "\n" + s.substr(at + head.size());
}

Status write_text(const fs::path& path, std::string_view text) {
    // Binary mode keeps the line feeds and the PNG bytes unchanged on platforms that would
    // otherwise translate line ends.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing writes out what is still buffered, so it has to come before the test. That one test
    // then covers a failure to open, to write or to flush.
    out.close();
    if (!out) return Status::failure(path.string() + ": cannot be written");
    return {};
}

} // namespace

std::string start_palette_gpl() {
    std::string s = "GIMP Palette\nName: KORVEX start palette\nColumns: 4\n"
                    "# The sixteen colours a backdrop may use, colour 0 first.\n";
    // The longest role makes a line of about 70 characters. A role too long for the buffer would
    // be cut by snprintf and lose its line feed, joining two entries.
    char line[96];
    for (int n = 0; n < 16; ++n) {
        const std::uint32_t rgb = start_colour_rgb(n);
        const std::string role = COLOUR_ROLES[n][0] ? std::string(": ") + COLOUR_ROLES[n] : "";
        std::snprintf(line, sizeof line, "%3u %3u %3u\tcolour %d%s\n", (rgb >> 16) & 0xFF,
                      (rgb >> 8) & 0xFF, rgb & 0xFF, n, role.c_str());
        s += line;
    }
    return s;
}

// Works on colour numbers, not RGB: the embedded picture is decoded to one number for each pixel,
// the footer is repainted around the marker plate, and the numbers become pixels again at the end.
// A title or number that does not fit is a failure, never cut short.
Result<RgbaImage> starter_backdrop(const std::string& title, int number) {
    using R = Result<RgbaImage>;
    auto image = decode_png(STARTER_BACKDROP_PNG, "the starter's backdrop");
    if (!image) return R::failure(image.message());
    auto colours = picture_colours(*image);
    if (!colours) return R::failure(colours.message());
    // The lettering is given one code page byte for each character, so a title with a character
    // outside the code page has to fail here.
    const auto bytes = encode_code_page(upper(title), "the title");
    if (!bytes) return R::failure(bytes.message());
    const std::string issue = "ISSUE " + std::to_string(number);

    // The footer's ground (colour 3) left and right of the marker plate.
    constexpr int GROUND = 3, TOP = 342, PLATE_LEFT = 206, PLATE_RIGHT = 321;
    // Every change to the picture goes through this check, so lettering can neither touch the rows
    // above 342 nor write outside the 640 by 400 array.
    const auto put = [&](int x, int y, int c) {
        if (x >= 0 && x < 640 && y >= TOP && y < 400)
            (*colours)[static_cast<std::size_t>(y) * 640 + x] = static_cast<std::uint8_t>(c);
    };
    // Clears the old lettering at both sides; columns 206 to 321, the plate itself, keep their
    // pixels.
    for (int y = TOP; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (x < PLATE_LEFT || x > PLATE_RIGHT) put(x, y, GROUND);
    // Only the set pixels are painted, so the ground, or a shadow stamped earlier, shows between
    // the strokes.
    const auto stamp = [&](const lettering::Bitmap& b, int x0, int y0, int c) {
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                if (b.get(x, y)) put(x0 + x, y0 + y, c);
    };
    // "ISSUE N" in colour 7, centred under the left margin.
    const auto left = lettering::scale2x(lettering::text_line(issue, 1, 4));
    // At most 198 pixels are let through. Centred on 104, the widest text then runs from column 5
    // to 202 and stays clear of the plate.
    if (left.width > PLATE_LEFT - 8) return R::failure("the number is too long for the footer");
    stamp(left, 104 - left.width / 2, 362, 7);
    // The title in white with a dark shadow: four times the font's size, or
    // twice where that does not fit.
    const std::string name(bytes->begin(), bytes->end());
    lettering::Bitmap big =
        lettering::scale2x(lettering::scale2x(lettering::text_line(name, 1, 4)));
    int y = 351;
    // The room is 640 - 321 - 16 = 303 pixels. The smaller letters also start lower, at 362, in
    // line with the issue number, which has the same scale.
    if (big.width > 640 - PLATE_RIGHT - 16) {
        big = lettering::scale2x(lettering::text_line(name, 1, 4));
        y = 362;
    }
    if (big.width > 640 - PLATE_RIGHT - 16)
        return R::failure("the title '" + title + "' is " + std::to_string(big.width) +
                          " pixels wide in the footer's letters; the footer has room for " +
                          std::to_string(640 - PLATE_RIGHT - 16));
    // Centres the title between the plate and the right edge. At the full 303 pixels x is 321 + 8
    // = 329, so the title ends before column 632 and its shadow, three pixels further, still fits.
    const int x = PLATE_RIGHT + (640 - PLATE_RIGHT - big.width) / 2;
    // The shadow has to be stamped first, or it would cover parts of the letters.
    stamp(big, x + 3, y + 3, 1);
    stamp(big, x, y, 2);

    RgbaImage out(640, 400);
    for (std::size_t i = 0; i < colours->size(); ++i) {
        const std::uint32_t rgb = start_colour_rgb((*colours)[i]);
        out.pixels[i * 4] = static_cast<std::uint8_t>(rgb >> 16);
        out.pixels[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
        out.pixels[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
        out.pixels[i * 4 + 3] = 0xFF;
    }
    return out;
}

// Everything that can be refused about the title and the number is settled in memory first, then
// the folder is checked, and only then is anything created. A refused title therefore leaves the
// disk as it was.
Status write_starter_issue(const fs::path& dir, const StarterOptions& options) {
    // The art with the issue's own title, made before anything is written.
    std::string backdrop_png(STARTER_BACKDROP_PNG.begin(), STARTER_BACKDROP_PNG.end());
    std::string sheet_png(STARTER_SHEET_PNG.begin(), STARTER_SHEET_PNG.end());
    std::string closing = closing_source();
    // Without a title the embedded art and texts go out unchanged, and the number is neither used
    // nor checked.
    if (!options.title.empty()) {
        if (auto b = encode_code_page(options.title, "--title"); !b)
            return Status::failure(b.message());
        if (options.number < 1 || options.number > 9999)
            return Status::failure("--number " + std::to_string(options.number) +
                                   ": an issue's number is 1 to 9999");
        auto backdrop = starter_backdrop(options.title, options.number);
        if (!backdrop) return Status::failure(backdrop.message());
        auto backdrop_bytes = encode_png(*backdrop);
        if (!backdrop_bytes) return Status::failure(backdrop_bytes.message());
        backdrop_png.assign(backdrop_bytes->begin(), backdrop_bytes->end());

        auto sheet_image = decode_png(STARTER_SHEET_PNG, "the starter's sheet");
        if (!sheet_image) return Status::failure(sheet_image.message());
        auto sheet = image_to_sheet(*sheet_image, "the starter's sheet");
        if (!sheet) return Status::failure(sheet.message());
        std::array<std::string, 7> names;
        // The array has one place for each strip, and strips start at multiples of 8, so strip 40
        // is entry 5. It is the strip that page 0 names in the contents.
        names[40 / 8] = upper(options.title);
        if (const Status s = draw_strips(*sheet, names); !s)
            return Status::failure("--title: " + s.message());
        auto sheet_bytes = encode_png(sheet_to_image(*sheet));
        if (!sheet_bytes) return Status::failure(sheet_bytes.message());
        sheet_png.assign(sheet_bytes->begin(), sheet_bytes->end());

        std::string row = "  You have been reading " + options.title + " #" +
                          std::to_string(options.number) + ".";
        // Pads the row with blanks to at least the 38 cells of the built-in rows: "ZINE" with
        // number 7 gives 32 characters, which are filled up to 38.
        row.resize(std::max<std::size_t>(row.size() + 2, 38), ' ');
        closing = closing_source(row.c_str());
    }

    std::error_code ec;
    // A folder that exists is accepted only when empty, so no file already there can be
    // overwritten. The calls with ec report errors through it instead of throwing.
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec))
            return Status::failure(dir.string() + ": is a file; name a new folder");
        if (!fs::is_empty(dir, ec))
            return Status::failure(dir.string() +
                                   ": the folder is not empty; name a new or empty one");
    }
    // This also makes dir itself and any parents it lacks. The second call runs only if the first
    // succeeded; otherwise it would reset ec and hide the error.
    fs::create_directories(dir / "articles", ec);
    if (!ec) fs::create_directories(dir / "art", ec);
    if (ec) return Status::failure(dir.string() + ": cannot make the folder: " + ec.message());

    const std::pair<fs::path, std::string> files[] = {
        {dir / "contents.txt",
         options.title.empty() ? std::string(CONTENTS) : contents_for(options)},
        {dir / "articles" / "000.txt", ARTICLE_0},
        {dir / "articles" / "001.txt", ARTICLE_1},
        {dir / "articles" / "002.txt", ARTICLE_2},
        {dir / "closing.txt", closing},
        {dir / "art" / "palette.gpl", start_palette_gpl()},
        {dir / "art" / "backdrop.png", backdrop_png},
        {dir / "art" / "sheet.png", sheet_png},
    };
    // The first failed write ends the loop and is returned; the files written before it stay in
    // the folder, so a new attempt needs another or an emptied one.
    for (const auto& [path, text] : files)
        if (const Status s = write_text(path, text); !s) return s;
    return {};
}

} // namespace korvex
