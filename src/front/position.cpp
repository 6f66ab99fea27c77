// SPDX-License-Identifier: MIT
// Positions: the syntax, the canonical key scripts, the position of a
// running reader, and the issue's facts that positions are checked against.
#include "front/position.h"

#include "archive/loader.h"
#include "menu/menu.h"
#include "platform/keys.h"
#include "reader/viewer.h"
#include "util/codepage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <tuple>

namespace korvex {

namespace {

// Turns positions into text and back, reads one off a running reader, and works out the keys that
// lead to one from the start. A text goes through parse_position, then IssueMap::check against the
// loaded issue, then script; check comes first, since script_text relies on a row that opens the
// item. lay_out_page repeats the viewer's layout without drawing. Page starts, the comparison in
// position_of and the key search in article_path rest on it, so a change to the viewer's layout
// has to be made here too.
constexpr const char* SYNTAX =
    "a position is prompt, closing, menu:PAGE:ROW or ITEM:PAGE, with an optional level L/ in front";

std::string_view trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Setting bit 0x20 maps A to a and so on, enough for the ASCII words compared here. The sizes must
// match first, because std::equal reads b for as many characters as a has.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// A decimal number of 1 to 5 digits, nothing else.
std::optional<int> number(std::string_view s) {
    if (s.empty() || s.size() > 5) return std::nullopt;
    // from_chars would take a leading minus for an int, so the characters are checked to be digits
    // first; 007 is accepted and gives 7.
    if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

std::string plural(int n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

} // namespace

// Peels the text from the outside in: the level in front, the ~ parts at the back, the number
// after the final colon, then the item or menu page. 1/17@2:4~900~300 gives level 1, start 900,
// previous_start 300, page 4, menu_page 2 and item 17. Whether the issue has such a place is left
// to IssueMap::check.
Result<Position> parse_position(std::string_view text) {
    using R = Result<Position>;
    const std::string_view s0 = trim(text);
    std::string_view s = s0;
    Position p;
    if (iequals(s, "prompt")) return p;
    if (iequals(s, "closing")) {
        p.kind = Position::Kind::Closing;
        return p;
    }
    if (s.size() >= 2 && s[1] == '/') {
        if (s[0] < '1' || s[0] > '3') return R::failure("the detail level is 1, 2 or 3");
        p.level = s[0] - '0';
        s.remove_prefix(2);
        if (iequals(s, "prompt") || iequals(s, "closing"))
            return R::failure("the prompt and the closing screen take no level");
    }
    // An article page's own start, and its page before's: ~S, ~S~Q.
    std::optional<int> start, previous_start;
    if (const std::size_t tilde = s.find('~'); tilde != std::string_view::npos) {
        std::string_view rest = s.substr(tilde + 1);
        s = s.substr(0, tilde);
        const std::size_t second = rest.find('~');
        start = number(rest.substr(0, second));
        if (second != std::string_view::npos) {
            previous_start = number(rest.substr(second + 1));
            if (!previous_start) return R::failure(SYNTAX);
        }
        if (!start || s.substr(0, std::min<std::size_t>(s.size(), 5)) == "menu:")
            return R::failure(SYNTAX);
        p.start = *start;
        p.previous_start = previous_start.value_or(-1);
    }
    // The last colon parts off the row or page; menu:3:7 has an earlier one that belongs to the
    // head.
    const std::size_t colon = s.rfind(':');
    if (colon == std::string_view::npos) return R::failure(SYNTAX);
    const std::string_view head = s.substr(0, colon);
    const auto last = number(s.substr(colon + 1));
    if (head.size() > 5 && iequals(head.substr(0, 5), "menu:")) {
        const auto page = number(head.substr(5));
        if (!page || !last) return R::failure(SYNTAX);
        if (*page < 1) return R::failure("menu pages count from 1");
        if (*last < 1) return R::failure("bar rows count from 1");
        p.kind = Position::Kind::Menu;
        p.menu_page = *page;
        p.row = *last;
        return p;
    }
    std::string_view item_text = head;
    const std::size_t at = head.find('@');
    if (at != std::string_view::npos) {
        item_text = head.substr(0, at);
        const auto from = number(head.substr(at + 1));
        if (!from) return R::failure(SYNTAX);
        if (*from < 1) return R::failure("menu pages count from 1");
        p.menu_page = *from;
    }
    const auto item = number(item_text);
    if (!item || !last) return R::failure(SYNTAX);
    // NO_ITEM is what a menu row carries when it opens nothing, so it cannot name an article.
    if (*item >= NO_ITEM) return R::failure("an article's item id is 0 to 253");
    if (*last < 1) return R::failure("article pages count from 1");
    p.kind = Position::Kind::Article;
    p.item = *item;
    p.page = *last;
    return p;
}

std::string to_string(const Position& p) {
    switch (p.kind) {
    case Position::Kind::Prompt:
        return "prompt";
    case Position::Kind::Closing:
        return "closing";
    case Position::Kind::Menu:
        return std::to_string(p.level) + "/menu:" + std::to_string(p.menu_page) + ":" +
               std::to_string(p.row);
    case Position::Kind::Article: {
        std::string s = std::to_string(p.level) + "/" + std::to_string(p.item);
        if (p.menu_page) s += "@" + std::to_string(p.menu_page);
        s += ":" + std::to_string(p.page);
        // 0 is a real offset, the start of the text, so unset is -1 and the test is for 0 or more.
        if (p.start >= 0) s += "~" + std::to_string(p.start);
        if (p.previous_start >= 0) s += "~" + std::to_string(p.previous_start);
        return s;
    }
    }
    return {};
}

Position position_of(const Context& k) {
    Position p;
    // The prompt returns before the level is written and keeps the default one, so it equals a
    // parsed prompt.
    if (k.detail_level == 0) return p;
    p.level = k.detail_level;
    const MenuState& m = k.menu;
    if (k.strip.strip_top != StripState{}.strip_top) {
        p.kind = Position::Kind::Menu;
        p.menu_page = m.page_index + 1;
        // Screen rows become bar rows counted from 1: cursor row 9 on a page whose first row is 7
        // gives row 3.
        p.row = m.cursor_row - m.first_row + 1;
        return p;
    }
    // The strip slides out before an article opens and in again after it.
    p.kind = Position::Kind::Article;
    p.item = m.current_id;
    p.page = k.viewer.page_number + 1;
    // Pages reached by Up over wrapped lines begin elsewhere than paging
    // forward: the position then says where.
    const ViewerState& v = k.viewer;
    const std::span<const std::uint8_t> text(
        k.buffers.article_text.data(),
        std::min<std::size_t>(k.loader.item_end, k.buffers.article_text.size()));
    const auto forward = article_page_starts(text);
    const auto n = static_cast<std::size_t>(v.page_number);
    const bool same_start = n < forward.size() && forward[n] == v.page_start;
    const bool same_before = !v.at_end || n == 0 || forward[n - 1] == v.previous_page_start;
    // Where paging forward gives the same start, both fields stay -1 and the text is short, as in
    // 2/17:3. A third page that begins at byte 1650 where paging forward has 1800 becomes
    // 2/17:3~1650.
    if (!same_start || !same_before) {
        p.start = v.page_start;
        if (v.at_end) p.previous_start = v.previous_page_start;
    }
    // Opened from a later row than the first that opens it: say from where.
    for (int i = 0; i <= m.last_page_index; ++i) {
        const std::uint8_t* page = m.page_table[i];
        const int first = page[FIRST_ROW_AT] | page[FIRST_ROW_AT + 1] << 8;
        // Holding the last row to MENU_ROWS - 1 keeps the reads below within the page's rows,
        // whatever bound its bytes carry.
        const int last = std::min(MENU_ROWS - 1, page[LAST_ROW_AT] | page[LAST_ROW_AT + 1] << 8);
        bool found = false;
        for (int r = first; r <= last && !found; ++r)
            found = page[r * MENU_ROW_BYTES + MENU_ROW_BYTES - 1] == m.current_id;
        if (!found) continue;
        // Only the first page that has the item counts. Opened from there, menu_page stays 0;
        // opened from the fourth page instead, it becomes 4.
        if (i != m.page_index) p.menu_page = m.page_index + 1;
        break;
    }
    return p;
}

// A text of 21 lines that are each just CR LF fills the page at pos 42 and returns {42, false},
// although the text has ended too; the call from 42 then reports at_end.
LaidOutPage lay_out_page(std::span<const std::uint8_t> text, std::uint16_t start) {
    // As view_article lays the text out, drawing nothing.
    constexpr std::uint8_t CR = 0x0D, TAB = 0x09;
    constexpr int PAGE_ROWS = 21;
    const auto end = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
    std::uint16_t pos = start;
    int row = 0, column = 0;
    for (;;) {
        if (pos >= end) return {pos, true};
        const std::uint8_t b = text[pos++];
        if (b != CR) {
            // A tab counts 5 columns wherever it stands. The byte that brings the count to 80 or
            // more ends the row and still belongs to it.
            column += b == TAB ? 5 : 1;
            if (column <= 79) continue;
        }
        ++row;
        column = 0;
        // One more byte goes by at a row's end: the line feed after a carriage return, and after a
        // wrap whatever stands there. At 0xFFFF pos stays put, as adding 1 would wrap it to 0 and
        // the text would be laid out again from its beginning.
        if (pos != 0xFFFF) ++pos;
        if (row == PAGE_ROWS) return {pos, false};
    }
}

// A full page takes in at least 21 bytes, so the starts rise and the loop ends; an empty text
// gives the single start 0.
std::vector<std::uint16_t> article_page_starts(std::span<const std::uint8_t> text) {
    std::vector<std::uint16_t> starts{0};
    for (;;) {
        const LaidOutPage page = lay_out_page(text, starts.back());
        if (page.at_end) return starts;
        starts.push_back(page.next);
    }
}

namespace {

// The viewer's start of the page before, on Up from a page that is not the
// last: 43 carriage returns back from the next page's start.
std::uint16_t scan_back(std::span<const std::uint8_t> text, std::uint16_t text_pos) {
    // Without wrapped lines, 21 returns end this page's rows and 21 those of the page before; the
    // 43rd ends the row above that page, and q + 2 steps over it and its line feed. Wrapped rows
    // have no return, so the scan then lands further back than paging forward would. With fewer
    // than 43 returns the result is 0.
    int returns = 0;
    for (int q = text_pos - 2; q >= 1; --q)
        if (static_cast<std::size_t>(q) < text.size() && text[q] == 0x0D && ++returns == 43)
            return static_cast<std::uint16_t>(q + 2);
    return 0;
}

// The shortest run of Down and Up from an article's first page to the page
// numbered `page` (from 0) that begins at `start`, and on a last page, with
// the page before it at `previous` (-1: any): "Down*2 Up ...", or nothing.
std::optional<std::string> article_path(std::span<const std::uint8_t> text, int page, int start,
                                        int previous) {
    // previous is part of the state because Up from a last page goes back to the page it came
    // from, not to a scanned start. Two ways into the same last page can therefore lead on
    // differently.
    struct State {
        int page;
        std::uint16_t start;
        int previous; // on a last page only, else -1
        bool operator<(const State& o) const {
            return std::tie(page, start, previous) < std::tie(o.page, o.start, o.previous);
        }
    };
    struct Seen {
        State from;
        bool down;
    };
    constexpr std::size_t MAX_STATES = 200'000;
    const State first{0, 0, -1};
    std::map<State, Seen> seen{{first, {first, true}}};
    std::vector<State> queue{first};
    // Breadth first: states leave the queue in order of key presses, so the first match is a
    // shortest run. The state limit ends a search that grows too large, and the result is then
    // nothing, as for a place that cannot be reached.
    for (std::size_t head = 0; head < queue.size() && seen.size() < MAX_STATES; ++head) {
        // A copy, since push_back below may move the queue's elements.
        const State s = queue[head];
        const LaidOutPage laid = lay_out_page(text, s.start);
        if (s.page == page && s.start == start &&
            (!laid.at_end || previous < 0 || s.previous == previous)) {
            std::vector<bool> keys;
            // Walks from the match back to the first state, which points at itself in seen and so
            // is known by its values. The keys come out last first and are written in reverse.
            for (State at = s; at.page != 0 || at.start != 0 || at.previous != -1;) {
                const Seen& how = seen.at(at);
                keys.push_back(how.down);
                at = how.from;
            }
            std::string path;
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) path += *it ? " Down" : " Up";
            return path;
        }
        std::vector<std::pair<State, bool>> next;
        if (!laid.at_end) {
            // The next page is laid out ahead to learn whether it is a last one. Only then is
            // s.start kept as its previous; otherwise it is -1, so the same page reached by
            // different keys stays one state.
            const bool ends = lay_out_page(text, laid.next).at_end;
            next.push_back({{s.page + 1, laid.next, ends ? s.start : -1}, true});
        }
        if (s.page > 0) {
            const auto before =
                laid.at_end ? static_cast<std::uint16_t>(s.previous) : scan_back(text, laid.next);
            next.push_back({{s.page - 1, before, -1}, false});
        }
        for (const auto& [to, down] : next) {
            // The first way to a state is a shortest one, so later ways are dropped; this also
            // keeps Down and Up from going round for ever.
            if (to.page > 0xFFFF || seen.count(to)) continue;
            seen.emplace(to, Seen{s, down});
            queue.push_back(to);
        }
    }
    return std::nullopt;
}

} // namespace

IssueMap::IssueMap(FileStore& files) {
    // k_ is built on *pc_, and pc_ on host_; the members are declared in that order, so each is
    // destroyed before what it uses.
    pc_ = std::make_unique<EmulatedPc>(host_, files);
    k_ = std::make_unique<Context>(*pc_);
    // As start-up does: the sheet's record says whether the issue's own
    // pages follow. Faults here are the run's to report.
    (void)load_item(*k_, SHEET_ITEM, k_->buffers.graphics_sheet);
    load_menu_pages(*k_);
    build_page_table(*k_);
}

std::uint16_t IssueMap::first_row(int index) const {
    const std::uint8_t* page = menu_page(index);
    return static_cast<std::uint16_t>(page[FIRST_ROW_AT] | page[FIRST_ROW_AT + 1] << 8);
}

std::uint16_t IssueMap::last_row(int index) const {
    const std::uint8_t* page = menu_page(index);
    return static_cast<std::uint16_t>(page[LAST_ROW_AT] | page[LAST_ROW_AT + 1] << 8);
}

std::uint8_t IssueMap::row_item(int index, int row) const {
    return menu_page(index)[row * MENU_ROW_BYTES + MENU_ROW_BYTES - 1];
}

std::string IssueMap::row_title(int index, int row) const {
    // Byte 0 of the row is passed over and 46 bytes follow; a row of blanks and zero bytes alone
    // gives an empty title.
    const std::uint8_t* bytes = menu_page(index) + row * MENU_ROW_BYTES + 1;
    int from = 0, to = 46;
    while (from < to && (bytes[from] == 0x20 || bytes[from] == 0)) ++from;
    while (to > from && (bytes[to - 1] == 0x20 || bytes[to - 1] == 0)) --to;
    return decode_code_page(std::span(bytes + from, static_cast<std::size_t>(to - from)));
}

std::optional<std::pair<int, int>> IssueMap::row_opening(int item, int page_index) const {
    for (int i = 0; i < page_count(); ++i) {
        // check and script_text pass menu_page - 1, so a position without @ arrives as -1 and all
        // pages are searched.
        if (page_index >= 0 && i != page_index) continue;
        for (int r = first_row(i); r <= std::min<int>(last_row(i), MENU_ROWS - 1); ++r)
            if (row_item(i, r) == item) return std::pair{i, r};
    }
    return std::nullopt;
}

std::vector<std::pair<int, int>> IssueMap::article_rows() const {
    std::vector<std::pair<int, int>> rows;
    // Item ids are one byte, so 256 flags cover them; an item listed twice keeps its first row.
    std::array<bool, 256> seen{};
    for (int i = 0; i < page_count(); ++i)
        for (int r = first_row(i); r <= std::min<int>(last_row(i), MENU_ROWS - 1); ++r) {
            const std::uint8_t item = row_item(i, r);
            if (item == NO_ITEM || seen[item]) continue;
            seen[item] = true;
            rows.emplace_back(i, r);
        }
    return rows;
}

const IssueMap::Article& IssueMap::article(int item) {
    // A std::map keeps its elements in place when others are added, so a reference returned
    // earlier still holds after later loads.
    auto found = articles_.find(item);
    if (found != articles_.end()) return found->second;
    // The viewer's own load: a damaged item becomes its fault page.
    k_->on_fault = nullptr;
    load_article(*k_, static_cast<std::uint16_t>(item));
    k_->faults.clear();
    Article a;
    const std::size_t end =
        std::min<std::size_t>(k_->loader.item_end, k_->buffers.article_text.size());
    a.text.assign(k_->buffers.article_text.begin(), k_->buffers.article_text.begin() + end);
    a.page_starts = article_page_starts(a.text);
    return articles_.emplace(item, std::move(a)).first->second;
}

Status IssueMap::check(const Position& p) {
    const int pages = page_count();
    if (p.kind == Position::Kind::Menu) {
        if (p.menu_page > pages)
            return Status::failure("the issue has " + plural(pages, "menu page"));
        const int rows = last_row(p.menu_page - 1) - first_row(p.menu_page - 1) + 1;
        if (p.row > rows)
            return Status::failure("menu page " + std::to_string(p.menu_page) +
                                   " has bar rows 1 to " + std::to_string(rows));
    }
    if (p.kind == Position::Kind::Article) {
        if (p.menu_page > pages)
            return Status::failure("the issue has " + plural(pages, "menu page"));
        // All pages are searched first: the next failure names a page that does open the item, and
        // the later messages take the title from this row.
        const auto any = row_opening(p.item);
        if (!any) return Status::failure("no menu row opens item " + std::to_string(p.item));
        if (p.menu_page && !row_opening(p.item, p.menu_page - 1))
            return Status::failure("no row of menu page " + std::to_string(p.menu_page) +
                                   " opens item " + std::to_string(p.item) + "; menu page " +
                                   std::to_string(any->first + 1) + " does");
        const Article& a = article(p.item);
        const int count = static_cast<int>(a.page_starts.size());
        const std::string named = "article " + std::to_string(p.item) + " (\"" +
                                  row_title(any->first, any->second) + "\")";
        // The forward page count binds only a position without a start. With ~S the key search
        // decides, as Up over wrapped lines can lead to starts that paging forward does not have.
        if (p.start < 0 && p.page > count)
            return Status::failure(named + " has " + plural(count, "page"));
        if (p.start >= 0 && !article_path(a.text, p.page - 1, p.start, p.previous_start))
            return Status::failure(named + " shows no page " + std::to_string(p.page) +
                                   " that begins at byte " + std::to_string(p.start) +
                                   (p.previous_start >= 0
                                        ? " after one at byte " + std::to_string(p.previous_start)
                                        : std::string()));
    }
    return {};
}

// Works out where the cursor stands after the page turns, then adds the moves still needed. If the
// cursor arrives at row 7 on a page whose first row is 7, 1/menu:2:3 has target row 9 and becomes
// 1 Right Down*2.
std::string IssueMap::script_text(const Position& p) {
    if (p.kind == Position::Kind::Prompt) return "";
    if (p.kind == Position::Kind::Closing) return std::to_string(DEFAULT_LEVEL) + " Esc";
    int target_page = 0, target_row = 0;
    if (p.kind == Position::Kind::Menu) {
        target_page = p.menu_page - 1;
        target_row = first_row(target_page) + p.row - 1;
    } else {
        const auto at = row_opening(p.item, p.menu_page - 1);
        target_page = at->first;
        target_row = at->second;
    }
    std::string s = std::to_string(p.level);
    // The cursor row as select_page keeps it inside each page's bounds.
    int cursor = MenuState{}.cursor_row;
    const auto clamp = [&](int i) { cursor = std::clamp<int>(cursor, first_row(i), last_row(i)); };
    clamp(0);
    // Each page on the way can move the cursor, so none may be left out. From row 5, a page with
    // rows 7 to 12 moves it to 7, and a next page with rows 4 to 9 leaves it there; clamping to
    // that last page alone would give 5.
    for (int i = 1; i <= target_page; ++i) clamp(i);
    // Zero or fewer times writes nothing, so of the Down and Up calls below at most one adds a
    // key.
    const auto press = [&s](const char* key, int times) {
        if (times > 0) s += std::string(" ") + key;
        if (times > 1) s += "*" + std::to_string(times);
    };
    press("Right", target_page);
    press("Down", target_row - cursor);
    press("Up", cursor - target_row);
    if (p.kind == Position::Kind::Article) {
        s += " Enter";
        if (p.start >= 0) {
            // The path brings its own leading blank and is empty for the article's first page, so
            // it is appended as it is.
            s += article_path(article(p.item).text, p.page - 1, p.start, p.previous_start)
                     .value_or("");
        } else {
            press("Down", p.page - 1);
        }
    }
    return s;
}

std::vector<KeyStroke> IssueMap::script(const Position& p) {
    auto keys = parse_key_script(script_text(p));
    return keys ? std::move(*keys) : std::vector<KeyStroke>{};
}

std::string reader_title(IssueMap& issue, const Position& p) {
    std::string name = "KORVEX";
    // name itself tells when to stop: once a number is added it no longer equals KORVEX, so the
    // first # followed by a digit wins.
    for (int r = 0; r < MENU_ROWS && name == "KORVEX"; ++r) {
        const std::uint8_t* row = issue.menu_page(0) + r * MENU_ROW_BYTES;
        // The row's last byte is left out here and below, since it is the item id and could pass
        // for a digit.
        for (int c = 0; c + 1 < MENU_ROW_BYTES - 1; ++c) {
            if (row[c] != '#' || row[c + 1] < '0' || row[c + 1] > '9') continue;
            name += " #";
            for (int d = c + 1; d < MENU_ROW_BYTES - 1 && row[d] >= '0' && row[d] <= '9'; ++d)
                name += static_cast<char>(row[d]);
            break;
        }
    }
    switch (p.kind) {
    case Position::Kind::Menu:
        return name + " \u2014 menu page " + std::to_string(p.menu_page);
    case Position::Kind::Article:
        if (const auto at = issue.row_opening(p.item, p.menu_page - 1))
            return name + " \u2014 " + issue.row_title(at->first, at->second) + ", page " +
                   std::to_string(p.page);
        return name;
    default:
        return name;
    }
}

std::string issue_identity(FileStore& files) {
    // FNV-1a, 64 bits, over each file's header and directory.
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"}) {
        const auto file = files.open(name);
        // One archive that cannot be opened or read whole empties the result, so no hash ever
        // stands for part of an issue.
        if (!file) return {};
        std::vector<std::uint8_t> bytes(file->size());
        if (file->read_at(0, bytes.data(), bytes.size()) != bytes.size()) return {};
        std::size_t n = bytes.size();
        // Files the toolkit wrote: "KORVEX ARCHIVE n", the record count at
        // byte 20, 32 bytes a record with its checksums.
        if (n >= 24 &&
            std::string_view(reinterpret_cast<const char*>(bytes.data()), 14) == "KORVEX ARCHIVE") {
            // The count is stored low byte first; 10 records give 24 + 320 = 344 bytes. The min
            // holds a count too large for the file to the file's size.
            const std::size_t records = bytes[20] | bytes[21] << 8;
            n = std::min(n, 24 + 32 * records);
        }
        mix(bytes.data(), n);
        // The mark makes the hash depend on where one file ends and the next begins, not only on
        // their joined bytes.
        mix(reinterpret_cast<const std::uint8_t*>("|"), 1);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

} // namespace korvex
