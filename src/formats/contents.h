// SPDX-License-Identifier: MIT
// The contents file and the layout of the eight stored menu pages.
//
// The contents file (magazine/contents.txt) is UTF-8 text, one statement a
// line; a line whose first non-blank character is '#' is a comment (a '#'
// later in a line is text: headings may hold one), and blank lines are
// ignored. Statements:
//
//   title TEXT        the title (before the first page; optional):
//                     its own closing screen takes it
//   number N          the number, 1 to 9999 (likewise)
//   page N strip S    begins menu page N (0 to 7, in order: an issue has 1
//                     to 8 pages); S is the byte
//                     offset of the page's strip in the graphics sheet, a
//                     multiple of 8 below 56
//   page N strip S NAME   the same, naming the page's section: the strip's
//                     label when korvex-pack strip draws it ("VGA / NOTEBOOK":
//                     the part before " / " stands upright above the rest);
//                     pages that share a strip share its name
//   heading TEXT      a section heading, at most 46 characters
//   blank             an empty row between the box's sides
//   ID TITLE          an article row: item id 0 to 253 and a title of at
//                     most 44 characters
//
// Words are separated by blanks or tabs; a heading's or title's inner
// spaces are kept, the blanks around it dropped. Texts are converted to the
// magazine's code page (codepage.h) as they are read.
//
// Layout, one 49-byte row per stored row (48 display bytes and the id):
//   - page 0 begins with two rows of spaces, then opens its box; every other
//     page opens its box on row 0;
//   - the box's top edge is DAh, C4h..., BFh; a page's first heading follows
//     it between B3h sides, then a separator C3h, C4h..., B4h; a later
//     heading stands between two separators;
//   - a blank is B3h, 46 spaces, B3h; an article is B3h, its title centred
//     in 46 spaces (an odd space goes to the right), B3h, then its id;
//   - after the last statement the sides thin out over the rows that remain:
//     7Ch, 3Ah, F9h, FAh, then rows of spaces; there is no bottom edge;
//   - every row but an article's has id NO_ITEM; the row FFh (PAGE_END)
//     follows row 20, then first_row and last_row (the rows of the page's
//     first and last articles) and the strip offset, little-endian words.
//
// Errors are one line, "FILE:LINE: message" (with a column for a character
// that has no place in the code page).
#pragma once

#include "util/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

inline constexpr int MENU_TITLE_MAX = 44;   // an article title's characters
inline constexpr int MENU_HEADING_MAX = 46; // a heading's: the width between the sides

enum class ContentsRowKind : std::uint8_t { Heading, Blank, Article };

// One statement of a page after its "page" line.
struct ContentsRow {
    ContentsRowKind kind = ContentsRowKind::Blank;
    int line = 0;                    // line number in the file, from 1
    std::string text;                // heading or title as written (UTF-8); empty for a blank
    std::vector<std::uint8_t> bytes; // the same in the magazine's code page
    std::uint8_t id = 0;             // Article only: the item id, 0-253
};

struct ContentsPage {
    int number = 0; // as written; parse_contents checks 0-7 in order
    std::uint16_t strip_offset = 0;
    std::string section; // the section's name as written (UTF-8), or empty
    int line = 0;        // line of the "page" statement
    std::vector<ContentsRow> rows;
};

struct Contents {
    std::string file_name; // as given to parse_contents, for messages
    std::string title;     // the title (UTF-8), or empty
    int number = 0;        // the number, or 0
    std::vector<ContentsPage> pages;
};

// Reads a contents file. Checks each statement on its own (syntax, page
// order, ranges of ids and strip offsets, text lengths, the code page) and
// that the file has 1 to 8 pages; layout_menu checks what depends on the
// layout.
Result<Contents> parse_contents(std::string_view text, std::string_view file_name);

// The laid-out pages and, for messages, the statement behind each row.
struct MenuLayout {
    int page_count = 0;                         // pages laid out, 1 to 8
    std::array<std::uint8_t, 8 * 1036> bytes{}; // the pages, then zeros
    // The line of the statement that made each row (0: page 0's leading
    // rows and the thinning sides); row_line[page][21] is the page's line.
    std::array<std::array<int, 22>, 8> row_line{};
};

// Lays out the pages. Fails when a page does not fit its 21 rows,
// does not begin with a heading, has no article, or would put PAGE_END
// (FFh) among its display bytes.
Result<MenuLayout> layout_menu(const Contents& contents);

// The stored pages alone, as in MENU_PAGES (eight pages: its 8288 bytes;
// fewer: zeros after the last).
Result<std::array<std::uint8_t, 8 * 1036>> layout_menu_pages(const Contents& contents);

// The section name of each strip offset that a page names (offset / 8 as
// the index); empty where no page names one. Fails when two pages that
// share a strip name it differently.
Result<std::array<std::string, 7>> strip_names(const Contents& contents);

// Every article row of the contents, page by page, top to bottom.
std::vector<const ContentsRow*> article_rows(const Contents& contents);

} // namespace korvex
