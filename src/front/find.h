// SPDX-License-Identifier: MIT
// Find: every article page that holds all of some words.
#pragma once

#include "front/position.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct FindHit {
    Position position;
    std::string title;   // the menu row's title
    std::string context; // the text around the first word, on one line
};

// Words are separated by blanks. They match case-insensitively on the text
// as the code page shows it, accents folded ("uber" finds "über"), at the
// start of a word of the text ("retrace" finds "retraces"). A word that a
// long line's wrap splits over two rows is found whole. Articles in menu order, each once; pages in
// order. No words: no hits.
std::vector<FindHit> find_words(IssueMap& issue, std::string_view words);

// --find: the hits on standard output, one line each, position, title and
// context separated by tabs; status 0 with hits, 1 without.
// `files` is the issue's folder or zip (front/run.h, open_magazine).
int run_find(FileStore& files, std::string_view words);

// The hits as JSON lines (the browser's korvex_find).
std::string hits_as_json_lines(const std::vector<FindHit>& hits);

} // namespace korvex
