// SPDX-License-Identifier: MIT
// Positions (docs/positions.md): where the reader stands, as a short text;
// the one key script that reaches a position from the start; the position
// of a running reader, read from the magazine's state at a key wait; and
// the issue's own facts that a position is checked against.
#pragma once

#include "backends/headless/headless.h"
#include "platform/pc.h"
#include "state/context.h"
#include "util/result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct Position {
    enum class Kind : std::uint8_t { Prompt, Menu, Article, Closing };
    Kind kind = Kind::Prompt;
    int level = 2;     // 1-3 (menu and article)
    int menu_page = 0; // from 1; an article: the page it was opened from, 0 for the first
                       // that opens it
    int row = 0;       // menu: the bar's row, from 1 at the page's first bar row
    int item = 0;      // article: its archive item id
    int page = 0;      // article: its page, from 1
    // An article page that Up reached over wrapped lines begins elsewhere
    // than the page of that number paging forward: the byte offset where it
    // begins, and on a last page reached from such a page, where the page
    // before it began (-1: as paging forward).
    int start = -1;
    int previous_start = -1;

    bool operator==(const Position&) const = default;
};

inline constexpr int DEFAULT_LEVEL = 2;

// "prompt", "closing", "[L/]menu:P:R", "[L/]ITEM[@P]:N[~S[~Q]]"; surrounding blanks
// are ignored. A message names what is wrong.
Result<Position> parse_position(std::string_view text);
// The canonical text: the level always written.
std::string to_string(const Position& p);

// The position at a key wait, from the magazine's state: the detail prompt
// before a level is chosen; an article while its strip is off the screen;
// else the menu.
Position position_of(const Context& k);

// The byte offsets at which the pages of a text begin, as the viewer lays
// the text out paging forward: the first is 0, the last page's is last.
std::vector<std::uint16_t> article_page_starts(std::span<const std::uint8_t> text);

// One page laid out from `start` as the viewer does: where the next page
// begins (text_pos when the page is full or the text has ended) and whether
// the text ended on it.
struct LaidOutPage {
    std::uint16_t next = 0;
    bool at_end = false;
};
LaidOutPage lay_out_page(std::span<const std::uint8_t> text, std::uint16_t start);

// The issue as positions see it: its menu pages (its own or the built-in
// ones) and its articles, loaded by the reader's own loader on a PC of its
// own that shows nothing.
class IssueMap {
  public:
    explicit IssueMap(FileStore& files);
    IssueMap(const IssueMap&) = delete;
    IssueMap& operator=(const IssueMap&) = delete;

    int page_count() const { return k_->menu.last_page_index + 1; }
    const std::uint8_t* menu_page(int index) const { return k_->menu.page_table[index]; }
    std::uint16_t first_row(int index) const;
    std::uint16_t last_row(int index) const;
    std::uint8_t row_item(int index, int row) const;
    // The title of a menu row: its display bytes between the frame's sides,
    // trimmed, as UTF-8.
    std::string row_title(int index, int row) const;
    // The first row that opens item, on the given page or, with -1, on any
    // page: (page index, row), or nothing.
    std::optional<std::pair<int, int>> row_opening(int item, int page_index = -1) const;
    // Every item that a row opens, once each, in menu order: (page index, row).
    std::vector<std::pair<int, int>> article_rows() const;

    struct Article {
        std::vector<std::uint8_t> text; // as the viewer shows it (a fault page for a damaged item)
        std::vector<std::uint16_t> page_starts;
    };
    // The article as the viewer would show it; loaded once.
    const Article& article(int item);

    // Refusal of a position the issue does not have: one line that says what
    // it has instead.
    Status check(const Position& p);
    // The keys that reach p from the start (p checked).
    std::vector<KeyStroke> script(const Position& p);
    std::string script_text(const Position& p);

  private:
    headless::HeadlessHost host_;
    std::unique_ptr<EmulatedPc> pc_;
    std::unique_ptr<Context> k_;
    std::map<int, Article> articles_;
};

// A window's title for the reader at p: the issue's name ("KORVEX #1" when
// its first menu page names a number) and where the reader is, e.g.
// "KORVEX #1 — Who we are, page 2".
std::string reader_title(IssueMap& issue, const Position& p);

// The issue's identity: a hash of its three archive files' headers and
// directories (their checksum records, in files the toolkit wrote), or of
// their whole bytes where they carry no signature. Empty when a file cannot
// be read. It comes from the archives' bytes alone: the same archives give
// the same identity from a folder or from a zip.
std::string issue_identity(FileStore& files);

} // namespace korvex
