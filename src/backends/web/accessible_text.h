// SPDX-License-Identifier: MIT
// What the page tells a reader who does not see the canvas: at each key
// wait one short announcement for the live region, the screen's 25 lines
// for the "Screen text" panel, and at the menu the page's rows as a list.
//
// The screen says most of it (host/screen_text.h); what it does not show
// (which stored row the bar is on, the article's title and its page count)
// comes from a ReaderView that the front end fills from the reader's
// state. Without one the announcement is the screen's text.
//
// Announcements, by screen:
//   prompt, closing screen  its text, frame characters left out
//   menu                    "TITLE, row I of N, SECTION": the bar's title,
//                           its place among the page's article rows, and
//                           the heading of the section it stands in
//   article                 "TITLE, page P of N." and the page's text,
//                           frame characters left out
// Letter-spaced words ("K O R V E X") are read as the word they spell.
#pragma once

#include "platform/pc.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvex::web {

enum class ScreenKind : std::uint8_t { Prompt, Menu, Article, Closing };

// One row of a menu page that the bar can rest on.
struct MenuEntry {
    int row = 0;        // the screen's text row (0-20)
    std::string title;  // its text between the frame's sides, trimmed
    bool opens = false; // it opens an article
};

struct ScreenInfo {
    ScreenKind kind = ScreenKind::Prompt;
    std::string text; // the 25 lines as the screen-text reader reads them
    int bar_row = -1; // the line of the highlight bar, or -1
    std::string announcement;
    // The menu: the rows the bar can rest on (first_row to last_row).
    std::vector<MenuEntry> rows;
    // An article: its title, the page shown (from 1) and the page count.
    std::string title;
    int page = 0, pages = 0;
    // Where the reader stands (docs/positions.md), when the front end knows.
    std::string position;
};

// What the front end knows of the reader beyond the screen.
struct ReaderView {
    bool answered = false;                   // the detail prompt has been answered
    std::span<const std::uint8_t> menu_page; // the current stored menu page, if any
    int cursor_row = 0, first_row = 0, last_row = 0;
    std::span<const std::uint8_t> article; // the text of the article last loaded
    int article_page = 0;                  // the page on screen, from 0
};

ScreenInfo describe_screen(const VgaState& vga, const ReaderView& view);

// The pages an article's text lays out into, as the viewer pages it: a
// text whose last page is full has an empty page after it.
int article_page_count(std::span<const std::uint8_t> text);

// The announcement's and titles' spelling: frame and block characters
// left out, runs of spaces as one, letter-spaced words joined.
std::string plain_words(std::string_view utf8);

// The screen description as a JSON object, for the page script.
std::string to_json(const ScreenInfo& info);

} // namespace korvex::web
