// SPDX-License-Identifier: MIT
// The contents file: parsed, checked against the menu's layout rules,
// laid out as stored menu pages.
#include "formats/contents.h"

#include "state/menu.h"
#include "util/codepage.h"

#include <algorithm>
#include <charconv>

namespace korvex {

namespace {

constexpr int INNER = 46; // display bytes between the two sides
// One row is added beneath a page's last content row for each of these, in this order, while the
// page still has room; the byte stands on both sides of the row.
constexpr std::array<std::uint8_t, 4> THINNING_SIDES = {0x7C, 0x3A, 0xF9, 0xFA};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Also drops a carriage return at the end, so lines ended by CR LF parse like those ended by LF.
// The result is a view into the same characters, which lets statement work out a column from the
// pointers.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Characters (not bytes) of UTF-8 text.
int char_count(std::string_view s) {
    // A UTF-8 continuation byte has the form 10xxxxxx, so leaving those out counts each character
    // once: C3h A9h is two bytes but one character.
    return static_cast<int>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Splits at runs of spaces and tabs. The words are views into s, not copies; page relies on this
// to find where a word stands in its line.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    while (true) {
        while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
        if (s.empty()) return out;
        std::size_t n = 0;
        while (n < s.size() && !is_blank(s[n])) ++n;
        out.push_back(s.substr(0, n));
        s.remove_prefix(n);
    }
}

std::optional<int> number(std::string_view w) {
    // Digits only, so a sign or an inner space gives nullopt. At most six digits keeps the value
    // to 999,999, which fits an int, so the result of from_chars needs no check. Leading zeros
    // pass: "007" is 7.
    if (w.empty() || w.size() > 6 ||
        !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int v = 0;
    std::from_chars(w.data(), w.data() + w.size(), v);
    return v;
}

// Reads the file line by line: run cuts out each line, statement acts on its keyword, and page and
// menu_text check the parts. The first error ends the parse, and the Contents built so far is
// dropped.
class Parser {
  public:
    explicit Parser(std::string_view file_name) : file_(file_name) {}

    Result<Contents> run(std::string_view text) {
        Contents c;
        c.file_name = std::string(file_);
        int line_no = 0;
        for (std::size_t at = 0; at <= text.size();) {
            // With no further line feed, find gives npos and min turns it into the end of the
            // text, so a last line without a line feed is read too.
            const std::size_t nl = std::min(text.find('\n', at), text.size());
            ++line_no;
            if (const Status s = statement(c, text.substr(at, nl - at), line_no); !s)
                return Error{s.message()};
            if (nl + 1 >= text.size()) break; // a final line feed ends the last line
            at = nl + 1;
        }
        if (c.pages.empty())
            return fail(line_no, "the contents has no page; a menu has 1 to 8, from 'page 0'");
        return c;
    }

  private:
    Error fail(int line, const std::string& message) const {
        return Error{std::string(file_) + ":" + std::to_string(line) + ": " + message};
    }

    Status statement(Contents& c, std::string_view raw, int line) {
        const std::string_view body = trim(raw);
        // A # starts a comment only as the first character after any blanks; later in a line it is
        // part of the text.
        if (body.empty() || body.front() == '#') return {};
        const std::size_t end = std::min(body.size(), body.find_first_of(" \t"));
        const std::string_view keyword = body.substr(0, end);
        // trim returns a view into raw, so the distance between the two data pointers is the
        // number of bytes before rest. Counting characters over that stretch, not bytes, keeps the
        // column right after non-ASCII text.
        const std::string_view rest = trim(body.substr(end));
        // Column of rest's first character, for code-page messages.
        const int column =
            rest.empty() ? 1 : char_count(raw.substr(0, rest.data() - raw.data())) + 1;

        if (keyword == "page") return page(c, rest, line);
        if (keyword == "title" || keyword == "number") {
            // Pages are only ever added, so a non-empty list means that the issue's own statements
            // are over. Before that, a second title or number replaces the first.
            if (!c.pages.empty())
                return fail(line, "'" + std::string(keyword) +
                                      "' belongs before the first page: it is the issue's");
            if (keyword == "title") {
                if (rest.empty()) return fail(line, "a title needs its text");
                c.title = std::string(rest);
                return {};
            }
            const auto n = number(rest);
            if (!n || *n < 1 || *n > 9999)
                return fail(line, "expected 'number N', N from 1 to 9999");
            c.number = *n;
            return {};
        }
        if (c.pages.empty())
            return fail(line, "'" + std::string(keyword) + "' before the first 'page'");
        // Rows belong to the page opened last. The reference is used only within this statement,
        // since a later push_back to pages may move them.
        ContentsPage& p = c.pages.back();
        if (keyword == "heading") {
            if (rest.empty()) return fail(line, "a heading needs its text");
            auto bytes = menu_text(rest, line, column, MENU_HEADING_MAX, "heading");
            if (!bytes) return bytes.status();
            p.rows.push_back(
                {ContentsRowKind::Heading, line, std::string(rest), std::move(*bytes), 0});
            return {};
        }
        if (keyword == "blank") {
            if (!rest.empty()) return fail(line, "'blank' takes nothing after it");
            p.rows.push_back({ContentsRowKind::Blank, line, {}, {}, 0});
            return {};
        }
        // An article line has no keyword of its own: its first word is the item id. A word of more
        // than six digits is no number here and ends as an unknown statement.
        if (const auto id = number(keyword)) {
            if (*id > 253)
                return fail(line, "item id " + std::string(keyword) +
                                      " is out of range; a menu row opens items 0 to 253");
            if (rest.empty())
                return fail(line, "article " + std::string(keyword) + " has no title");
            auto bytes = menu_text(rest, line, column, MENU_TITLE_MAX, "title");
            if (!bytes) return bytes.status();
            // The range check above makes the cast to one byte lossless. The row keeps the UTF-8
            // text as well as the encoded bytes, and its line for later messages.
            p.rows.push_back({ContentsRowKind::Article, line, std::string(rest), std::move(*bytes),
                              static_cast<std::uint8_t>(*id)});
            return {};
        }
        return fail(line, "unknown statement '" + std::string(keyword) +
                              "' (expected page, heading, blank or an item id)");
    }

    Status page(Contents& c, std::string_view rest, int line) {
        const auto w = words(rest);
        // The word count is tested first because w[0], w[1] and w[2] exist only with three words.
        // When it fails, n and s are empty, and the next test stops before it reads w[1].
        const auto n = w.size() >= 3 ? number(w[0]) : std::nullopt;
        const auto s = w.size() >= 3 ? number(w[2]) : std::nullopt;
        if (!n || !s || w[1] != "strip") return fail(line, "expected 'page N strip S'");
        // Everything from the fourth word on is the section's name, with its inner spacing kept:
        // "2 strip 16 Old  News" gives "Old  News". The name may be left out.
        const std::string section = w.size() > 3
                                        ? std::string(trim(rest.substr(w[3].data() - rest.data())))
                                        : std::string();
        // Pages must be numbered in order from 0, so the count so far is the only number accepted
        // next.
        const auto expected = static_cast<int>(c.pages.size());
        if (expected == MENU_PAGE_COUNT)
            return fail(line,
                        "page " + std::to_string(*n) + " is one too many; the menu has 8, 0 to 7");
        if (*n != expected)
            return fail(line, "page " + std::to_string(*n) + " where page " +
                                  std::to_string(expected) + " comes next");
        // number never gives a negative value, so these two tests leave just the seven multiples
        // of 8 from 0 to 48.
        if (*s % 8 != 0 || *s >= 56)
            return fail(line, "strip " + std::to_string(*s) +
                                  " is not a strip of the sheet (0, 8, 16, 24, 32, 40 or 48)");
        c.pages.push_back({*n, static_cast<std::uint16_t>(*s), section, line, {}});
        return {};
    }

    // Encodes the text first and checks the result, because the limits apply to the stored bytes.
    // max counts encoded bytes, so a character that takes two bytes in UTF-8 is not counted twice.
    Result<std::vector<std::uint8_t>> menu_text(std::string_view text, int line, int column,
                                                int max, const char* what) const {
        auto bytes = encode_code_page(text, file_, line, column);
        if (!bytes) return bytes;
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            const std::uint8_t b = (*bytes)[i];
            // FFh marks the end of a page, so it must not occur in a row's text. A tab between two
            // words is refused here as well, since trim removes only those at the ends.
            if (b == PAGE_END || b == 0x09 || b == 0x0A || b == 0x0D)
                return Error{std::string(file_) + ":" + std::to_string(line) + ":" +
                             std::to_string(column + static_cast<int>(i)) + ": " +
                             (b == PAGE_END ? "the no-break space (FFh, the page end mark)"
                                            : "a control character") +
                             " cannot stand in a menu " + what};
        }
        if (static_cast<int>(bytes->size()) > max)
            return Error{fail(line, std::string(what) + " '" + std::string(text) + "' is " +
                                        std::to_string(bytes->size()) +
                                        " characters long; at most " + std::to_string(max) +
                                        " fit")};
        return bytes;
    }

    // A view, not a copy: the name passed in must outlive the parser.
    std::string_view file_;
};

// One stored menu row: byte 0 is the left side, bytes 1 to 46 the inside, byte 47 the right side,
// and byte 48 the item the row opens, or NO_ITEM.
struct RowBuilder {
    std::array<std::uint8_t, MENU_ROW_BYTES> bytes{};

    static RowBuilder spaces() {
        RowBuilder r;
        r.bytes.fill(0x20);
        r.bytes[48] = NO_ITEM;
        return r;
    }
    static RowBuilder edge(std::uint8_t left, std::uint8_t fill, std::uint8_t right) {
        RowBuilder r = spaces();
        r.bytes[0] = left;
        std::fill_n(r.bytes.begin() + 1, INNER, fill);
        r.bytes[47] = right;
        return r;
    }
    static RowBuilder text(const std::vector<std::uint8_t>& t, std::uint8_t id) {
        RowBuilder r = edge(0xB3, 0x20, 0xB3);
        // Centres the text, with an odd space left over going to the right: 5 bytes give (46 - 5)
        // / 2 = 20, so they fill bytes 21 to 25, with 20 spaces before and 21 after. t must not
        // exceed 46 bytes, since the subtraction is unsigned and would wrap.
        const std::size_t left = (INNER - t.size()) / 2;
        std::copy(t.begin(), t.end(), r.bytes.begin() + 1 + static_cast<std::ptrdiff_t>(left));
        r.bytes[48] = id;
        return r;
    }
};

} // namespace

Result<Contents> parse_contents(std::string_view text, std::string_view file_name) {
    return Parser(file_name).run(text);
}

// Builds each page as a list of rows, fills it up to MENU_ROWS, then copies it into place with its
// end mark and three words. Page count, strips and ids are checked again here, so those rules also
// hold for a Contents that did not come from parse_contents.
Result<MenuLayout> layout_menu(const Contents& contents) {
    const auto fail = [&](int line, const std::string& message) {
        return Error{contents.file_name + ":" + std::to_string(line) + ": " + message};
    };
    if (contents.pages.empty() || contents.pages.size() > MENU_PAGE_COUNT)
        return fail(contents.pages.empty() ? 1 : contents.pages.back().line,
                    "the contents has " + std::to_string(contents.pages.size()) +
                        " pages; a menu has 1 to 8");

    MenuLayout out;
    out.page_count = static_cast<int>(contents.pages.size());
    for (int pi = 0; pi < out.page_count; ++pi) {
        const ContentsPage& p = contents.pages[pi];
        const std::string name = "page " + std::to_string(pi);
        if (p.strip_offset % 8 != 0 || p.strip_offset >= 56)
            return fail(p.line, name + "'s strip " + std::to_string(p.strip_offset) +
                                    " is not a strip of the sheet");
        if (p.rows.empty()) return fail(p.line, name + " is empty");
        if (p.rows.front().kind != ContentsRowKind::Heading)
            return fail(p.rows.front().line, name + " must begin with a heading");

        // Each row is paired with the source line it came from, for error messages and row_line; 0
        // means that no line of the file stands behind it.
        std::vector<std::pair<RowBuilder, int>> rows;
        // Page 0 starts with two rows of spaces, so its frame begins at row 2 and it holds two
        // rows less than the other pages.
        if (pi == 0) rows.insert(rows.end(), 2, {RowBuilder::spaces(), 0});
        rows.push_back({RowBuilder::edge(0xDA, 0xC4, 0xBF), p.line});
        int first_row = -1, last_row = -1;
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            const ContentsRow& r = p.rows[i];
            const auto separator = RowBuilder::edge(0xC3, 0xC4, 0xB4);
            switch (r.kind) {
            case ContentsRowKind::Heading:
                // The first heading sits directly under the top edge and needs no separator above
                // it. It therefore takes two rows, and each later heading three.
                if (i != 0) rows.push_back({separator, r.line});
                rows.push_back({RowBuilder::text(r.bytes, NO_ITEM), r.line});
                rows.push_back({separator, r.line});
                break;
            case ContentsRowKind::Blank:
                rows.push_back({RowBuilder::edge(0xB3, 0x20, 0xB3), r.line});
                break;
            case ContentsRowKind::Article:
                if (r.id >= NO_ITEM)
                    return fail(r.line, "item id " + std::to_string(r.id) + " is out of range");
                // Taken before the push, so the size is the index the article is about to get. If
                // an article follows the first heading directly, that is row 3, or row 5 on page 0
                // with its two rows of spaces.
                if (first_row < 0) first_row = static_cast<int>(rows.size());
                last_row = static_cast<int>(rows.size());
                rows.push_back({RowBuilder::text(r.bytes, r.id), r.line});
                break;
            }
            // Tested after every source row, so the error names the line that went over. A page
            // that comes to exactly MENU_ROWS passes and gets no thinning rows.
            if (rows.size() > MENU_ROWS)
                return fail(r.line, name + " runs past its " + std::to_string(MENU_ROWS) + " rows");
        }
        // Without this, first_row and last_row would still be -1 and be stored as FFFFh.
        if (first_row < 0) return fail(p.line, name + " has no article");
        for (const std::uint8_t side : THINNING_SIDES)
            if (rows.size() < MENU_ROWS) rows.push_back({RowBuilder::edge(side, 0x20, side), 0});
        while (rows.size() < MENU_ROWS) rows.push_back({RowBuilder::spaces(), 0});

        std::uint8_t* page = out.bytes.data() + pi * MENU_PAGE_BYTES;
        for (int r = 0; r < MENU_ROWS; ++r) {
            const auto& row = rows[r].first.bytes;
            // Only the 48 display bytes are searched; the item byte after them is not part of the
            // text.
            if (std::find(row.begin(), row.begin() + 48, PAGE_END) != row.begin() + 48)
                return fail(rows[r].second, name + " would hold FFh among its display bytes");
            std::copy(row.begin(), row.end(), page + r * MENU_ROW_BYTES);
            out.row_line[pi][r] = rows[r].second;
        }
        // The entry after the last row holds the line of the page statement itself.
        out.row_line[pi][MENU_ROWS] = p.line;
        page[PAGE_END_AT] = PAGE_END;
        // Stores a 16-bit value low byte first: 48 becomes 30h 00h.
        const auto word = [&](int at, int v) {
            page[at] = static_cast<std::uint8_t>(v & 0xFF);
            page[at + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        word(FIRST_ROW_AT, first_row);
        word(LAST_ROW_AT, last_row);
        word(STRIP_OFFSET_AT, p.strip_offset);
    }
    return out;
}

Result<std::array<std::uint8_t, 8 * 1036>> layout_menu_pages(const Contents& contents) {
    auto layout = layout_menu(contents);
    // The two Result types differ, so the error is wrapped anew with its message unchanged.
    if (!layout) return Error{layout.message()};
    return layout->bytes;
}

// Strip offsets are divided by 8 to give the slot, so 48 is slot 6. A strip that no page names
// keeps an empty string.
Result<std::array<std::string, 7>> strip_names(const Contents& contents) {
    std::array<std::string, 7> out;
    std::array<const ContentsPage*, 7> named{};
    for (const auto& p : contents.pages) {
        const std::size_t slot = p.strip_offset / 8;
        // A page without a name never conflicts, so it is enough for one of the pages sharing a
        // strip to name it. The slot test keeps an offset of 56 or more from indexing past the
        // arrays.
        if (p.section.empty() || slot >= out.size()) continue;
        if (named[slot] && named[slot]->section != p.section)
            return Error{contents.file_name + ":" + std::to_string(p.line) + ": strip " +
                         std::to_string(p.strip_offset) + " is named '" + named[slot]->section +
                         "' on page " + std::to_string(named[slot]->number) +
                         "; pages that share a strip share its name"};
        named[slot] = &p;
        out[slot] = p.section;
    }
    return out;
}

// In menu order, page by page and row by row. The pointers lead into contents, so they hold only
// while it lives and its pages and rows are not changed.
std::vector<const ContentsRow*> article_rows(const Contents& contents) {
    std::vector<const ContentsRow*> out;
    for (const auto& p : contents.pages)
        for (const auto& r : p.rows)
            if (r.kind == ContentsRowKind::Article) out.push_back(&r);
    return out;
}

} // namespace korvex
