// SPDX-License-Identifier: MIT
// The shelf's search index: static files that a browser reads a few at a
// time, and that adding an issue changes only where its words fall.
//
//   ISSUE/words.txt   the issue's own words: "word<TAB>ITEM*COUNT ..."
//   search/index.json the issues in shelf order, the number of articles and
//                     the keys of the shards there are
//   search/HEX.txt    one shard: every word whose first three letters are
//                     its key (HEX: the key's UTF-8 bytes in hex; a shorter
//                     word is its own key), "word<TAB>I.ITEM*COUNT ...",
//                     I the issue's place on the shelf from 0
//
// Words are runs of letters and digits, folded as web/korvex-shelf.js folds
// a query: lower case, accents dropped (fold_letter).
#pragma once

#include "util/result.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::pack {

// One issue's words: word -> (article, times it occurs), articles in order.
using IssueWords = std::map<std::string, std::vector<std::pair<unsigned, unsigned>>>;

// The letter c is searched as: ASCII capitals in lower case, the accented
// Latin letters of the code pages as their plain letters; 0 when c parts
// words.
char32_t fold_letter(char32_t c);

// Adds the words of `text` (UTF-8) to article `id` of `words`.
void add_words(IssueWords& words, unsigned id, std::string_view text);

std::string words_file(const IssueWords& words);
IssueWords parse_words_file(std::string_view text);

// An issue of the shelf as the index sees it.
struct SearchIssue {
    std::string slug;
    std::size_t articles = 0;
};

// Brings OUT/search up to date. `issues` is the whole shelf in its order;
// `changed` the places of the issues whose words are new or changed, with
// the words they had before (empty for a new issue). Only the shards that
// those words fall in are rewritten; the whole index is made again from every
// issue's words.txt when it is missing or of another version.
// A run that stops between rebuilding an issue and updating the index (a
// fault, a signal) would leave shards that the next run, seeing nothing
// changed, never mends; so each run marks the index as being updated before
// it changes anything (begin_search_update), and update_search clears the
// mark once index.json is written. A mark found at the start says that the
// run before stopped: `whole` then makes the index again from every issue.
bool begin_search_update(const std::filesystem::path& out);
Status update_search(const std::filesystem::path& out, const std::vector<SearchIssue>& issues,
                     const std::map<std::size_t, IssueWords>& changed, bool whole = false);

} // namespace korvex::pack
