// SPDX-License-Identifier: MIT
// The page's accessible text: the screen as the shared screen-text reader
// reads it, and the short announcement of each key wait.
#include "backends/web/accessible_text.h"

#include "display/font.h"
#include "host/screen_text.h"
#include "util/codepage.h"
#include "util/utf8.h"

#include <charconv>

namespace korvex::web {

namespace {

constexpr int ROWS = 21;       // rows of a stored menu page
constexpr int ROW_BYTES = 49;  // 48 display bytes and the item id
constexpr int TITLE_FIRST = 1; // the title between the frame's sides
constexpr int TITLE_BYTES = 46;
constexpr std::uint8_t NO_ITEM = 0xFE;
constexpr std::uint8_t TOP_EDGE = 0xDA, SEPARATOR = 0xC3;

// Box drawing and block elements: frames, bars, shading.
bool is_frame(char32_t c) {
    return c >= 0x2500 && c <= 0x259F;
}

std::uint8_t lead_byte(std::span<const std::uint8_t> page, int row) {
    return page[static_cast<std::size_t>(row) * ROW_BYTES];
}

std::string row_title(std::span<const std::uint8_t> page, int row) {
    return plain_words(decode_code_page(
        page.subspan(static_cast<std::size_t>(row) * ROW_BYTES + TITLE_FIRST, TITLE_BYTES)));
}

bool row_opens(std::span<const std::uint8_t> page, int row) {
    return page[static_cast<std::size_t>(row) * ROW_BYTES + ROW_BYTES - 1] != NO_ITEM;
}

// The heading of the section that `row` stands in: the nearest row at or
// above it that stands between a separator (or the box's top edge) and a
// separator.
std::string section_of(std::span<const std::uint8_t> page, int row) {
    for (int k = row; k >= 1; --k) {
        if (k + 1 >= ROWS) continue;
        const std::uint8_t above = lead_byte(page, k - 1), self = lead_byte(page, k);
        if (lead_byte(page, k + 1) == SEPARATOR && self != SEPARATOR &&
            (above == SEPARATOR || above == TOP_EDGE))
            return row_title(page, k);
    }
    return {};
}

// The screen's lines in plain words, the empty ones left out.
std::string plain_lines(const host::ScreenText& screen, int first, int last) {
    std::string out;
    for (int row = first; row <= last; ++row) {
        const std::string line = plain_words(screen.row_text(row));
        if (line.empty()) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

const char* kind_name(ScreenKind k) {
    switch (k) {
    case ScreenKind::Prompt:
        return "prompt";
    case ScreenKind::Menu:
        return "menu";
    case ScreenKind::Article:
        return "article";
    case ScreenKind::Closing:
        return "closing";
    }
    return "prompt";
}

// Decimal digits without the printf machinery (std::to_string's, here).
void append_number(std::string& out, int n) {
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr);
}

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            constexpr char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

} // namespace

std::string plain_words(std::string_view utf8) {
    // Frame characters count as spaces; words one space apart form a
    // group, groups are further apart.
    std::vector<std::vector<std::string>> groups;
    std::string word;
    int gap = 0; // spaces since the last word
    auto end_word = [&] {
        if (word.empty()) return;
        if (groups.empty() || gap > 1) groups.emplace_back();
        groups.back().push_back(word);
        word.clear();
        gap = 0;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char u = decode_utf8_at(utf8, i);
        const char32_t c = u.length ? u.c : U'\uFFFD';
        i += u.length ? u.length : 1;
        if (c == U' ' || c == U'\t' || c == U'\u00A0' || is_frame(c)) {
            end_word();
            ++gap;
            continue;
        }
        append_utf8(word, c);
    }
    end_word();
    // What is left of a frame's thinning sides: words of |, :, and dots.
    for (auto& g : groups)
        std::erase_if(g, [](const std::string& w) {
            return w.find_first_not_of("|:\xC2\xB7\xE2\x88\x99") == std::string::npos;
        });
    std::string out;
    for (const auto& g : groups) {
        if (g.empty()) continue;
        // Three or more single characters in a row spell one word.
        bool spelled = g.size() >= 3;
        for (const auto& w : g)
            if (decode_utf8_at(w, 0).length != w.size()) spelled = false;
        if (!out.empty()) out += ' ';
        for (std::size_t j = 0; j < g.size(); ++j) {
            if (j > 0 && !spelled) out += ' ';
            out += g[j];
        }
    }
    return out;
}

int article_page_count(std::span<const std::uint8_t> text) {
    // The viewer's layout: 21 rows of 80 columns, a row ends at a carriage
    // return or past column 79, and the byte after a row's end is skipped.
    constexpr int PAGE_ROWS = 21, LAST_COLUMN = 79, TAB = 5;
    std::size_t pos = 0;
    int row = 0, column = 0, pages = 1;
    while (pos < text.size()) {
        const std::uint8_t b = text[pos++];
        bool row_end = false;
        if (b == 13) {
            row_end = true;
        } else {
            column += b == 9 ? TAB : 1;
            row_end = column > LAST_COLUMN;
        }
        if (!row_end) continue;
        ++pos;
        column = 0;
        if (++row == PAGE_ROWS) {
            row = 0;
            ++pages;
        }
    }
    return pages;
}

ScreenInfo describe_screen(const VgaState& vga, const ReaderView& view) {
    const host::ScreenText screen = host::read_screen_text(vga, FONT);
    ScreenInfo info;
    info.text = screen.plain();
    for (int row = 0; row < host::ScreenText::ROWS && info.bar_row < 0; ++row)
        for (int col = 0; col < host::ScreenText::COLUMNS; ++col)
            if (screen.at(row, col).kind == host::CellKind::Bar) {
                info.bar_row = row;
                break;
            }

    if (screen.text_mode) {
        info.kind = view.answered ? ScreenKind::Closing : ScreenKind::Prompt;
        info.announcement = plain_lines(screen, 0, host::ScreenText::ROWS - 1);
        return info;
    }
    const bool has_page = view.menu_page.size() >= static_cast<std::size_t>(ROWS) * ROW_BYTES;
    info.kind = info.bar_row >= 0 ? ScreenKind::Menu : ScreenKind::Article;
    if (info.kind == ScreenKind::Menu) {
        if (!has_page) {
            info.announcement = plain_words(screen.row_text(info.bar_row));
            return info;
        }
        int count = 0, place = 0;
        for (int row = view.first_row; row <= view.last_row && row < ROWS; ++row) {
            MenuEntry e{row, row_title(view.menu_page, row), row_opens(view.menu_page, row)};
            if (e.opens) ++count;
            if (e.opens && row <= view.cursor_row) place = count;
            info.rows.push_back(std::move(e));
        }
        const int bar = view.cursor_row;
        const std::string title = row_title(view.menu_page, bar);
        const std::string section = section_of(view.menu_page, bar);
        if (row_opens(view.menu_page, bar)) {
            std::string& a = info.announcement;
            a = title;
            a += ", row ";
            append_number(a, place);
            a += " of ";
            append_number(a, count);
        } else
            info.announcement = (title.empty() ? std::string("a line") : title) + ", opens nothing";
        if (!section.empty() && section != title) info.announcement += ", " + section;
        return info;
    }
    if (has_page) info.title = row_title(view.menu_page, view.cursor_row);
    info.page = view.article_page + 1;
    info.pages = article_page_count(view.article);
    const std::string text = plain_lines(screen, 0, host::TEXT_ROWS - 1);
    std::string& a = info.announcement;
    a = info.title.empty() ? std::string("Page ") : info.title + ", page ";
    append_number(a, info.page);
    a += " of ";
    append_number(a, info.pages);
    a += '.';
    if (!text.empty()) {
        a += '\n';
        a += text;
    }
    return info;
}

std::string to_json(const ScreenInfo& info) {
    std::string out = "{\"kind\":";
    append_json_string(out, kind_name(info.kind));
    out += ",\"text\":";
    append_json_string(out, info.text);
    out += ",\"barRow\":";
    append_number(out, info.bar_row);
    out += ",\"announcement\":";
    append_json_string(out, info.announcement);
    out += ",\"rows\":[";
    for (std::size_t i = 0; i < info.rows.size(); ++i) {
        if (i) out += ',';
        out += "{\"row\":";
        append_number(out, info.rows[i].row);
        out += ",\"title\":";
        append_json_string(out, info.rows[i].title);
        out += info.rows[i].opens ? ",\"opens\":true}" : ",\"opens\":false}";
    }
    out += "],\"title\":";
    append_json_string(out, info.title);
    out += ",\"page\":";
    append_number(out, info.page);
    out += ",\"pages\":";
    append_number(out, info.pages);
    out += ",\"position\":";
    append_json_string(out, info.position);
    out += '}';
    return out;
}

} // namespace korvex::web
