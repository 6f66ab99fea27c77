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
#include <fstream>
#include <system_error>

namespace korvex {

namespace {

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

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// A decimal number of 1 to 5 digits, nothing else.
std::optional<int> number(std::string_view s) {
    if (s.empty() || s.size() > 5) return std::nullopt;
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
        return s + ":" + std::to_string(p.page);
    }
    }
    return {};
}

Position position_of(const Context& k) {
    Position p;
    if (k.detail_level == 0) return p;
    p.level = k.detail_level;
    const MenuState& m = k.menu;
    if (k.strip.strip_top != StripState{}.strip_top) {
        p.kind = Position::Kind::Menu;
        p.menu_page = m.page_index + 1;
        p.row = m.cursor_row - m.first_row + 1;
        return p;
    }
    // The strip slides out before an article opens and in again after it.
    p.kind = Position::Kind::Article;
    p.item = m.current_id;
    p.page = k.viewer.page_number + 1;
    // Opened from a later row than the first that opens it: say from where.
    for (int i = 0; i <= m.last_page_index; ++i) {
        const std::uint8_t* page = m.page_table[i];
        bool found = false;
        for (int r = 0; r < MENU_ROWS && !found; ++r)
            found = page[r * MENU_ROW_BYTES + MENU_ROW_BYTES - 1] == m.current_id;
        if (!found) continue;
        if (i != m.page_index) p.menu_page = m.page_index + 1;
        break;
    }
    return p;
}

std::vector<std::uint16_t> article_page_starts(std::span<const std::uint8_t> text) {
    // As view_article lays the text out, drawing nothing.
    constexpr std::uint8_t CR = 0x0D, TAB = 0x09;
    std::vector<std::uint16_t> starts{0};
    const auto end = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
    std::uint16_t pos = 0;
    int row = 0, column = 0;
    for (;;) {
        if (pos >= end) return starts;
        const std::uint8_t b = text[pos++];
        if (b != CR) {
            column += b == TAB ? 5 : 1;
            if (column <= 79) continue;
        }
        ++row;
        column = 0;
        if (pos != 0xFFFF) ++pos;
        if (row < MENU_ROWS) continue;
        row = 0;
        starts.push_back(pos);
    }
}

IssueMap::IssueMap(FileStore& files) {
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
    const std::uint8_t* bytes = menu_page(index) + row * MENU_ROW_BYTES + 1;
    int from = 0, to = 46;
    while (from < to && (bytes[from] == 0x20 || bytes[from] == 0)) ++from;
    while (to > from && (bytes[to - 1] == 0x20 || bytes[to - 1] == 0)) --to;
    return decode_code_page(std::span(bytes + from, static_cast<std::size_t>(to - from)));
}

std::optional<std::pair<int, int>> IssueMap::row_opening(int item, int page_index) const {
    for (int i = 0; i < page_count(); ++i) {
        if (page_index >= 0 && i != page_index) continue;
        for (int r = first_row(i); r <= std::min<int>(last_row(i), MENU_ROWS - 1); ++r)
            if (row_item(i, r) == item) return std::pair{i, r};
    }
    return std::nullopt;
}

std::vector<std::pair<int, int>> IssueMap::article_rows() const {
    std::vector<std::pair<int, int>> rows;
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
        const auto any = row_opening(p.item);
        if (!any) return Status::failure("no menu row opens item " + std::to_string(p.item));
        if (p.menu_page && !row_opening(p.item, p.menu_page - 1))
            return Status::failure("no row of menu page " + std::to_string(p.menu_page) +
                                   " opens item " + std::to_string(p.item) + "; menu page " +
                                   std::to_string(any->first + 1) + " does");
        const int count = static_cast<int>(article(p.item).page_starts.size());
        if (p.page > count)
            return Status::failure("article " + std::to_string(p.item) + " (\"" +
                                   row_title(any->first, any->second) + "\") has " +
                                   plural(count, "page"));
    }
    return {};
}

std::string IssueMap::script_text(const Position& p) const {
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
    for (int i = 1; i <= target_page; ++i) clamp(i);
    if (target_page > 0) s += " Right*" + std::to_string(target_page);
    if (target_row > cursor) s += " Down*" + std::to_string(target_row - cursor);
    if (target_row < cursor) s += " Up*" + std::to_string(cursor - target_row);
    if (p.kind == Position::Kind::Article) {
        s += " Enter";
        if (p.page > 1) s += " Down*" + std::to_string(p.page - 1);
    }
    return s;
}

std::vector<KeyStroke> IssueMap::script(const Position& p) const {
    auto keys = parse_key_script(script_text(p));
    return keys ? std::move(*keys) : std::vector<KeyStroke>{};
}

std::string reader_title(IssueMap& issue, const Position& p) {
    std::string name = "KORVEX";
    for (int r = 0; r < MENU_ROWS && name == "KORVEX"; ++r) {
        const std::uint8_t* row = issue.menu_page(0) + r * MENU_ROW_BYTES;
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

std::string issue_identity(const std::filesystem::path& dir) {
    // FNV-1a, 64 bits, over each file's header and directory.
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ull;
        }
    };
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"}) {
        const auto found = DirectoryStore::find(dir, name);
        if (!found) return {};
        std::ifstream in(*found, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) return {};
        std::size_t n = bytes.size();
        // Files the toolkit wrote: "KORVEX ARCHIVE n", the record count at
        // byte 20, 32 bytes a record with its checksums.
        if (n >= 24 && std::string_view(bytes.data(), 14) == "KORVEX ARCHIVE") {
            const std::size_t records =
                static_cast<unsigned char>(bytes[20]) | static_cast<unsigned char>(bytes[21]) << 8;
            n = std::min(n, 24 + 32 * records);
        }
        mix(bytes.data(), n);
        mix("|", 1);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

} // namespace korvex
