// SPDX-License-Identifier: MIT
// The starter issue of korvex-pack new: its texts, its closing screen, the
// palette file, and writing them all out with the embedded art.
#include "authoring/starter.h"

#include "authoring/picture_codec.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Holds the starter issue's texts and writes them to disk with the art. write_starter_issue checks
// the target folder, makes its subfolders, builds the whole list of paths and contents in memory
// and then passes each pair to write_text. closing_source and start_palette_gpl generate their
// texts from the tables here, while the two PNGs come from embedded byte spans. The ids in the
// contents rows must agree with the article file names in that list, because read_issue_source
// fails on a row that has no article.
constexpr const char* CONTENTS = R"(# The contents of the issue: its menu pages, 1 to 8 of them.
#
#   page N strip S   begins page N (0, 1, 2 ... in order); S picks the strip
#                    of art/sheet.png shown beside it: 0, 8, 16, 24, 32, 40
#                    or 48 (the strips of this sheet read WORKSHOP, STORIES,
#                    FICTION, VGA NOTEBOOK, FORMATS, EDITORIAL, POETRY)
#   heading TEXT     a section heading, at most 46 characters
#   blank            an empty row
#   ID TITLE         an article: item id 0 to 199 and a title of at most 44
#                    characters; its text is articles/ID.txt (three digits)
#
# A page holds 21 rows: the box's top edge, then a heading and its
# separator, each article and blank one row, each later heading three.
# Page 0 starts two rows lower than the others.

page 0 strip 40
heading M Y   I S S U E   #1
0  Welcome to the issue
1  How this issue was made
2  What comes next
)";

// The text quotes its own row from CONTENTS, so a change to that title has to be made in both
// places. Its 13 lines fit on one screen page of 21.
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

// Builds the characters and the colours side by side, so that each row of one has a row of the
// same number of cells in the other. Both come to four rows of 40 cells: the top edge, the two
// texts and the bottom edge.
std::string closing_source() {
    std::string s = "# The closing screen, left standing when the reader ends: one character\n"
                    "# a cell in [characters], its colour (a hex digit, 0-F, on black) in\n"
                    "# [colours]; '.' or a blank for a blank cell.\n"
                    "offset 0\n"
                    "newlines-after 2\n"
                    "[characters]\n";
    std::vector<std::string> chars, colours;
    // A frame character is one cell but three bytes in UTF-8, so the colours are counted by cell
    // and not taken from the byte length of top.
    std::string top = "\u250C", bottom = "\u2514", edge_colours = "D";
    // 38 is the length of each text in CLOSING_ROWS, padding included. A text of another length
    // would put its right edge out of line with the corners.
    for (int i = 0; i < 38; ++i) top += "\u2500", bottom += "\u2500", edge_colours += 'D';
    top += "\u2510", bottom += "\u2518", edge_colours += 'D';
    chars.push_back(top);
    colours.push_back(edge_colours);
    for (const auto& [text, colour] : CLOSING_ROWS) {
        chars.push_back(std::string("\u2502") + text + "\u2502");
        std::string c = "D";
        // Goes byte by byte, so the texts must stay plain ASCII for one colour a cell. A space
        // stays a space: "  Made" in colour 7 becomes "  7777".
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

// Indexed by colour number, so the order and the count of 16 matter. A colour with nothing to say
// has an empty string and not a null pointer, because start_palette_gpl reads the first character
// of each entry.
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

// Binary mode keeps the bytes as given, which the PNGs need, as this function writes them too.
Status write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so a full disk may show only here. One test after it
    // covers the open, the write and the close, since a failed stream stays failed.
    out.close();
    if (!out) return Status::failure(path.string() + ": cannot be written");
    return {};
}

} // namespace

std::string start_palette_gpl() {
    std::string s = "GIMP Palette\nName: KORVEX start palette\nColumns: 4\n"
                    "# The sixteen colours a backdrop may use, colour 0 first.\n";
    char line[96];
    for (int n = 0; n < 16; ++n) {
        // The colour is taken apart as red, green and blue from the high byte down: 0xAA5500 would
        // print as 170, 85 and 0.
        const std::uint32_t rgb = start_colour_rgb(n);
        const std::string role = COLOUR_ROLES[n][0] ? std::string(": ") + COLOUR_ROLES[n] : "";
        // snprintf cuts a line that is too long, and the newline would be lost first. The fixed
        // parts take 24 characters for a two-digit colour, so a role of up to 71 fits in the 96
        // with the closing zero; the longest here has 47.
        std::snprintf(line, sizeof line, "%3u %3u %3u\tcolour %d%s\n", (rgb >> 16) & 0xFF,
                      (rgb >> 8) & 0xFF, rgb & 0xFF, n, role.c_str());
        s += line;
    }
    return s;
}

Status write_starter_issue(const fs::path& dir) {
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec))
            return Status::failure(dir.string() + ": is a file; name a new folder");
        // An existing folder is accepted if it is empty. is_empty returns false when it cannot
        // look inside, so a folder that cannot be read is refused as well.
        if (!fs::is_empty(dir, ec))
            return Status::failure(dir.string() +
                                   ": the folder is not empty; name a new or empty one");
    }
    fs::create_directories(dir / "articles", ec);
    // Each call sets ec afresh, so the second runs only if the first succeeded; otherwise it could
    // wipe out the error. The first also makes dir itself and any missing parents.
    if (!ec) fs::create_directories(dir / "art", ec);
    if (ec) return Status::failure(dir.string() + ": cannot make the folder: " + ec.message());

    // The PNGs are copied by iterator range, which keeps their zero bytes; built from a plain
    // character pointer, the string would end at the first one.
    const std::pair<fs::path, std::string> files[] = {
        {dir / "contents.txt", CONTENTS},
        {dir / "articles" / "000.txt", ARTICLE_0},
        {dir / "articles" / "001.txt", ARTICLE_1},
        {dir / "articles" / "002.txt", ARTICLE_2},
        {dir / "closing.txt", closing_source()},
        {dir / "art" / "palette.gpl", start_palette_gpl()},
        {dir / "art" / "backdrop.png",
         std::string(STARTER_BACKDROP_PNG.begin(), STARTER_BACKDROP_PNG.end())},
        {dir / "art" / "sheet.png",
         std::string(STARTER_SHEET_PNG.begin(), STARTER_SHEET_PNG.end())},
    };
    // Stops at the first file that fails and leaves the earlier ones in place, so a second try on
    // the same folder is refused until it is emptied.
    for (const auto& [path, text] : files)
        if (const Status s = write_text(path, text); !s) return s;
    return {};
}

} // namespace korvex
