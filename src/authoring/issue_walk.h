// SPDX-License-Identifier: MIT
// Every screen of an issue that a reader can read, as the reader itself
// shows it: one headless run at detail level 2 that visits each menu page,
// rests the bar on each of its rows and reads each article that a row opens
// (the first row that opens it), page by page, with Down until the text
// ends. At each of those key waits it keeps the screen as text
// (host/screen_text.h, what `korvex --text-shots` writes) and, for the
// first menu page, the picture (what `--screenshot` writes at that wait).
//
// The shelf makes an issue's cover and its articles' text pages from it; the
// positions are those of docs/positions.md (`2/ITEM:PAGE`, pages from 1).
#pragma once

#include "platform/pc.h"
#include "platform/render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

struct WalkedArticle {
    unsigned id = 0;
    int menu_page = 0;              // the menu page of the first row that opens it, from 1
    std::string title;              // that row's text as the menu shows it
    std::string section;            // the heading row above it on the menu page, if any
    std::vector<std::string> pages; // each page's screen text, 25 lines
};

struct WalkedIssue {
    RgbaImage cover;        // the first menu page, the bar on its starting row
    std::string cover_text; // its screen text
    int menu_pages = 0;
    std::vector<WalkedArticle> articles; // in menu order
    std::vector<std::string> faults;     // what the reader reported on the way
};

// Walks the issue of `files`. Runs on virtual time: no window, no waiting.
WalkedIssue walk_issue(FileStore& files);

// The position of an article's page as korvex prints it: "2/ITEM:PAGE".
std::string article_position(unsigned id, std::size_t page);

} // namespace korvex
